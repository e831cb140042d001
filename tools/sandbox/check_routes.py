#!/usr/bin/env python3
"""Every cloud and hub path the application writes has a route in the sandbox.

The application builds its request paths from literal pieces ("/restaurants/" + id +
"/delivery-settings"). Each piece that is a path must appear in one of the sandbox's route
patterns, so a screen that calls something the sandbox does not answer fails here instead of
showing "Aradığınız kayıt bulunamadı." in `scripts/run`.

Usage: check_routes.py <repository root>. Prints the pieces without a route and exits 1.
"""

import itertools
import pathlib
import re
import sys

# Path-like literals of the application that are not requests to the cloud or the hub.
NOT_REQUESTS = (
    "/usr/",                        # font folders
    "/sys/kernel/",                 # the kernel tracer's marker file
    "/org/freedesktop/",            # session-bus objects
    "/destek/", "/gizlilik/",       # pages of the public web site, opened in the browser
    "/map_tiles",                   # the tile cache folder
    "/velmora-network-",            # the network trace's file name
    "/table/",                      # part of a default layout's table ids
    "/styles/v1/", "/v4/",          # addresses of a hosted map style's own provider
    "/v1/center-logos/",            # only checked against the API's origin; never fetched here
)

LITERAL = re.compile(r'R"\((.*?)\)"|"((?:[^"\\\n]|\\.)*)"', re.S)
COMMENT = re.compile(r'(?<!:)//[^\n]*|/\*.*?\*/', re.S)
APP_PATH = re.compile(r"/[a-z][A-Za-z0-9._-]*(?:/[A-Za-z0-9._-]*)*")
ANY_SEGMENT = "\x00"


def literals(text):
    text = COMMENT.sub("", text)
    for match in LITERAL.finditer(text):
        yield match.group(1) if match.group(1) is not None else match.group(2)


def close_of(pattern, start):
    depth = 0
    for index in range(start, len(pattern)):
        if pattern[index] == "\\":
            continue
        if pattern[index] == "(" and (index == 0 or pattern[index - 1] != "\\"):
            depth += 1
        elif pattern[index] == ")" and pattern[index - 1] != "\\":
            depth -= 1
            if depth == 0:
                return index
    return len(pattern) - 1


def split_alternatives(body):
    parts, depth, current = [], 0, ""
    for char in body:
        if char == "(":
            depth += 1
        elif char == ")":
            depth -= 1
        if char == "|" and depth == 0:
            parts.append(current)
            current = ""
        else:
            current += char
    parts.append(current)
    return parts


def expand(pattern):
    """The texts a route pattern stands for: alternatives and optional groups spelled out, any
    other group or class taken as one path segment."""
    pieces = [[""]]
    index = 0
    while index < len(pattern):
        char = pattern[index]
        if char == "(":
            end = close_of(pattern, index)
            body = pattern[index + 1:end]
            if body.startswith("?:"):
                body = body[2:]
            optional = end + 1 < len(pattern) and pattern[end + 1] == "?"
            if re.search(r"[\[\]+*]", body):
                options = [ANY_SEGMENT]
            else:
                options = [text for alternative in split_alternatives(body) for text in expand(alternative)]
            if optional:
                options.append("")
                end += 1
            pieces.append(options)
            index = end + 1
        elif char == "[":
            end = pattern.index("]", index)
            index = end + 1
            while index < len(pattern) and pattern[index] in "+*?{0123456789,}":
                index += 1
            pieces.append([ANY_SEGMENT])
        elif char == "\\" and index + 1 < len(pattern):
            pieces.append([pattern[index + 1]])
            index += 2
        elif char in "^$":
            index += 1
        else:
            pieces.append([char])
            index += 1
    return ["".join(combination) for combination in itertools.product(*pieces)]


def main(root):
    root = pathlib.Path(root)
    routes = set()
    for source in sorted((root / "tools" / "sandbox").glob("*.cpp")):
        for value in literals(source.read_text(encoding="utf-8")):
            if value.startswith(("/", "(")):
                # A pattern kept in a variable is continued with "/" and more pieces.
                routes.update(text + tail for text in expand(value) for tail in ("", "/"))
    haystack = "\n".join(sorted(routes))

    missing = {}
    for source in sorted((root / "app").rglob("*.cpp")):
        for value in literals(source.read_text(encoding="utf-8")):
            piece = value.split("?")[0]
            if not APP_PATH.fullmatch(piece) or piece.startswith(NOT_REQUESTS):
                continue
            if piece not in haystack:
                missing.setdefault(piece, set()).add(str(source.relative_to(root)))
    for piece, files in sorted(missing.items()):
        print(f"no sandbox route carries {piece!r} (written in {', '.join(sorted(files))})")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
