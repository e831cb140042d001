#!/usr/bin/env python3
"""Fails when a file includes a header it may not use.

Layers are folders of app/; each may include only itself and the layers listed for it below. A
feature (app/features/<name>/) may include only its own folder, never another feature. The build
gives each layer an include folder of its own, so most of these includes would not compile either;
this check also names the rule that was broken, and covers what the compiler cannot see: a path
that climbs out of its folder, and the programs around the library (tests, tools, benchmarks, fuzz
drivers, the runner and the engine), which may use a layer's headers but not its internal ones.
Namespaces follow the layers too: a file of a layer defines nothing outside its layer's namespace
(it may forward-declare another layer's types there).
Usage: check_layers.py <repository root>
"""
import pathlib
import re
import sys
import tempfile

# Lower layers first; each names the layers it may use besides itself.
LAYERS = {
    "base": [],
    "platform": ["base"],
    "net": ["base"],
    "cloud": ["base", "net", "platform"],
    "domain": ["base", "net", "platform", "cloud"],
    "printing": ["base", "net", "platform", "cloud", "domain"],
    "pos/models": ["base"],
    "pos/client": ["base", "net", "platform", "cloud", "pos/models"],
    "pos/print_bridge": ["base", "net", "platform", "cloud", "domain", "printing", "pos/models", "pos/client"],
    "map_tiles": ["base", "net", "platform"],
    "ui": ["base", "platform"],
}
BELOW_WIDGETS = list(LAYERS)
LAYERS["widgets"] = BELOW_WIDGETS
LAYERS["pos/widgets"] = BELOW_WIDGETS + ["widgets"]
LAYERS["features"] = BELOW_WIDGETS + ["widgets", "pos/widgets"]
LAYERS["shell"] = LAYERS["features"] + ["features"]
LAYERS["entry"] = LAYERS["shell"] + ["shell"]

# Headers outside the library that a layer may name: the engine's interface is the runner's seam.
OUTSIDE = {"engine": {"platform", "shell", "entry"}}

# Both spellings: an angle-bracket include of one of our folders reaches it just the same.
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
SOURCES = (".h", ".hpp", ".inl", ".ipp", ".cpp", ".cc", ".cxx")
# Programs around the library, and what each may include of ours besides its own files.
AROUND = {
    "engine": {"engine"},
    "runner": {"engine", "runner"},
    "tests": {"engine", "runner", "app"},
    "tools": {"engine", "app"},
    "bench": {"engine", "runner", "app"},
    "fuzz": {"engine", "runner", "app"},
}


def internal(target: str) -> bool:
    """A header kept for its own layer's files (named *_internal.h or kept in an internal/ folder)."""
    parts = target.split("/")
    return "internal" in parts[:-1] or parts[-1].endswith(("_internal.h", "_internal.hpp"))


def includes(path: pathlib.Path):
    """The included names of a file with their spelling: (quoted, name)."""
    for bracket, target in INCLUDE.findall(path.read_text(encoding="utf-8")):
        yield bracket == '"', target


def layer_of(relative: str) -> str | None:
    """The layer of a path relative to app/ (the longest folder prefix that names a layer)."""
    if relative == "entry.cpp":
        return "entry"
    parts = relative.split("/")
    if len(parts) >= 2 and "/".join(parts[:2]) in LAYERS:
        return "/".join(parts[:2])
    return parts[0] if parts[0] in LAYERS else None


def feature_of(relative: str) -> str | None:
    parts = relative.split("/")
    return parts[1] if parts[0] == "features" and len(parts) > 2 else None


def check_library(app: pathlib.Path, problems: list) -> None:
    for path in sorted(app.rglob("*")):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        relative = path.relative_to(app).as_posix()
        own = layer_of(relative)
        if own is None:
            problems.append(f"{relative}: lies in no layer folder")
            continue
        for quoted, target in includes(path):
            top = target.split("/")[0]
            if ".." in target.split("/"):
                problems.append(f"{relative}: includes {target} by a path out of its folder")
                continue
            if top in OUTSIDE:
                if own not in OUTSIDE[top]:
                    problems.append(f"{relative}: {own} may not include {target}")
                continue
            if not (app / target).is_file():
                if quoted and "/" in target and layer_of(target) is not None:
                    problems.append(f"{relative}: includes {target}, which is not a file of app/")
                elif quoted and top in ("app", *AROUND):
                    problems.append(f"{relative}: includes {target}, which is outside the library")
                continue  # a system header, or one beside the file such as a generated one
            other = layer_of(target)
            if other == own:
                if own == "features" and feature_of(relative) != feature_of(target):
                    problems.append(f"{relative}: a feature may not include another feature ({target})")
                continue
            if other not in LAYERS[own]:
                problems.append(f"{relative}: {own} may not include {target} ({other})")


def check_around(root: pathlib.Path, problems: list) -> None:
    app = root / "app"
    for folder, allowed in AROUND.items():
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCES or not path.is_file() or "build" in path.relative_to(root).parts[:2]:
                continue
            relative = path.relative_to(root).as_posix()
            for _, target in includes(path):
                parts = target.split("/")
                if ".." in parts:
                    problems.append(f"{relative}: includes {target} by a path out of its folder")
                elif parts[0] == "app":
                    problems.append(f"{relative}: includes {target}: the library's headers are named from their layer")
                elif parts[0] in AROUND and parts[0] not in allowed and (root / target).is_file():
                    problems.append(f"{relative}: {folder} may not include {target}")
                elif layer_of(target) is not None and (app / target).is_file():
                    if "app" not in allowed:
                        problems.append(f"{relative}: {folder} may not include the library's {target}")
                    elif internal(target):
                        problems.append(f"{relative}: includes {target}, internal to its layer")


# Namespaces follow the layers: what a layer's files define lives in these namespaces (nested ones
# included); another namespace may only be named to forward-declare a type of it.
NAMESPACES = {
    "base": {"core"}, "platform": {"platform"}, "net": {"net"}, "cloud": {"cloud"}, "domain": {"domain"},
    "printing": {"printing"}, "pos/models": {"pos"}, "pos/client": {"pos"}, "pos/print_bridge": {"pos"},
    "map_tiles": {"maps"}, "ui": {"ui"}, "widgets": {"widgets"}, "pos/widgets": {"pos"}, "features": {"features"},
    "shell": {"shell"},
}
CODE_NOISE = re.compile(r'//[^\n]*|/\*.*?\*/|R"(?P<d>[^(]*)\(.*?\)(?P=d)"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|^[ \t]*#(?:\\\n|[^\n])*',
                        re.DOTALL | re.MULTILINE)
NAMESPACE_OPEN = re.compile(r"\bnamespace\s+([A-Za-z_][\w:]*(?:\s*::\s*\w+)*)\s*\{")
FORWARD = re.compile(r"(?:template\s*<[^<>]*>\s*)?\b(?:class|struct|union|enum(?:\s+(?:class|struct))?)\s+\w+(?:\s*:\s*[\w:]+)?\s*;")


def foreign_definitions(text: str, own: set) -> list:
    """The namespaces outside `own` that a file's top level opens to define something."""
    code = CODE_NOISE.sub(" ", text)
    found = []
    depth = 0
    i = 0
    while i < len(code):
        match = NAMESPACE_OPEN.match(code, i) if depth == 0 and code.startswith("namespace", i) else None
        if match and (i == 0 or not (code[i - 1].isalnum() or code[i - 1] == "_")):
            name = match.group(1).split("::")[0].strip()
            level, j = 1, match.end()
            while j < len(code) and level:
                level += {"{": 1, "}": -1}.get(code[j], 0)
                j += 1
            body = code[match.end():j - 1]
            if name not in own and FORWARD.sub(" ", body).strip():
                found.append(name)
            i = j
            continue
        depth += {"{": 1, "}": -1}.get(code[i], 0)
        i += 1
    return found


def check_namespaces(app: pathlib.Path, problems: list) -> None:
    for path in sorted(app.rglob("*")):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        relative = path.relative_to(app).as_posix()
        own = NAMESPACES.get(layer_of(relative) or "")
        if own is None:
            continue
        for name in foreign_definitions(path.read_text(encoding="utf-8"), own):
            problems.append(f"{relative}: defines something in namespace {name}, not its layer's ({', '.join(sorted(own))})")


def check(root: pathlib.Path) -> list:
    problems = []
    check_library(root / "app", problems)
    check_around(root, problems)
    check_namespaces(root / "app", problems)
    return problems


# A small tree checked before the real one: (file, text, refused). Each file of the library or
# around it names one include; the headers it names exist.
SELF_TEST_HEADERS = ["app/shell/shell.h", "app/base/text.h", "app/features/x/x.h", "app/features/y/y.h",
                     "app/domain/facts.h", "app/domain/facts_internal.h", "engine/engine.h"]
SELF_TEST = [
    ("app/base/angle.h", "#include <shell/shell.h>", True),
    ("app/base/other.hpp", '#include "shell/shell.h"', True),
    ("app/base/climb.inl", '#include "../shell/shell.h"', True),
    ("app/base/own.cpp", '#include "base/text.h"', False),
    ("app/features/x/x.cpp", '#include "features/y/y.h"', True),
    ("app/features/x/own.cpp", '#include "features/x/x.h"', False),
    ("app/shell/shell.cpp", '#include "features/x/x.h"', False),
    ("tests/inside.cpp", '#include "domain/facts_internal.h"', True),
    ("tests/public.cpp", '#include "domain/facts.h"', False),
    ("tests/by_path.cpp", '#include "app/domain/facts.h"', True),
    ("engine/reach.cpp", '#include "base/text.h"', True),
    ("runner/engine_seam.cpp", '#include "engine/engine.h"', False),
    ("tools/system.cpp", "#include <QString>", False),
    ("app/net/defines_core.h", "namespace core {\nstruct Moved {};\n}", True),
    ("app/net/declares_core.h", "namespace core {\nclass Clock;\n}\nnamespace net::detail {\nstruct Own {};\n}", False),
    ("app/widgets/defines_ui.h", "namespace ui {\nclass SharedKit final {};\n}", True),
    ("app/widgets/declares_ui.h", "namespace ui {\nclass AppButton;\n}\nnamespace widgets {\nclass Strip final {};\n}", False),
]


def self_test() -> bool:
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for name in SELF_TEST_HEADERS:
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text("#pragma once\n", encoding="utf-8")
        for name, text, _ in SELF_TEST:
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text + "\n", encoding="utf-8")
        found = check(root)
        right = True
        for name, _, refused in SELF_TEST:
            short = name.removeprefix("app/")
            named = any(line.startswith(short + ":") for line in found)
            if named != refused:
                print(f"self-test: {name} {'not refused' if refused else 'refused'}: {found}")
                right = False
        return right


def main() -> int:
    if not self_test():
        return 2
    problems = check(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve())
    for line in problems:
        print(line)
    if problems:
        print(f"{len(problems)} problem(s) against the layer order or the layers' namespaces")
        return 1
    print("layers: every include follows the layer order, every definition its layer's namespace")
    return 0


if __name__ == "__main__":
    sys.exit(main())
