#!/usr/bin/env python3
"""Fails when a file includes a header it may not use.

Layers are folders of app/; each may include only itself and the layers listed for it below. A
feature (app/features/<name>/) may include only its own folder, never another feature. The build
gives each layer an include folder of its own, so most of these includes would not compile either;
this check also names the rule that was broken, and covers what the compiler cannot see: a path
that climbs out of its folder, and the programs around the library (tests, tools, benchmarks, fuzz
drivers, the runner and the engine), which may use a layer's headers but not its internal ones.
Namespaces follow the layers too: a file of a layer defines nothing outside its layer's namespace
and the namespaces nested in it (a feature's is its own, features::<folder>; it may forward-declare
another layer's types in theirs).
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


# Namespaces follow the layers: what a layer's files define lives in its namespace or one nested in
# it; another namespace may only be named to forward-declare a type of it. The point-of-sale layers
# nest in the records' `pos` (the widgets as `kit`: a nested `widgets` would hide the widgets layer
# there), and each feature has its folder's name in `features`.
NAMESPACES = {
    "base": "core", "platform": "platform", "net": "net", "cloud": "cloud", "domain": "domain", "printing": "printing",
    "pos/models": "pos", "pos/client": "pos::client", "pos/print_bridge": "pos::print_bridge", "map_tiles": "maps",
    "ui": "ui", "widgets": "widgets", "pos/widgets": "pos::kit", "shell": "shell",
}
CODE_NOISE = re.compile(r'//[^\n]*|/\*.*?\*/|R"(?P<d>[^(]*)\(.*?\)(?P=d)"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|^[ \t]*#(?:\\\n|[^\n])*',
                        re.DOTALL | re.MULTILINE)
NAMESPACE_OPEN = re.compile(r"\bnamespace\s+([A-Za-z_][\w:]*(?:\s*::\s*\w+)*)\s*\{")
FORWARD = re.compile(r"(?:template\s*<[^<>]*>\s*)?\b(?:class|struct|union|enum(?:\s+(?:class|struct))?)\s+\w+(?:\s*:\s*[\w:]+)?\s*;")


def namespace_of(relative: str) -> str | None:
    """The namespace of a file's layer (a path relative to app/), or None for a file outside them."""
    layer = layer_of(relative)
    if layer == "features":
        feature = feature_of(relative)
        return f"features::{feature}" if feature else None
    return NAMESPACES.get(layer or "")


def layer_namespaces(app: pathlib.Path) -> set:
    """Every layer's namespace, the features' from their folders."""
    found = set(NAMESPACES.values())
    features = app / "features"
    if features.is_dir():
        found |= {f"features::{path.name}" for path in features.iterdir() if path.is_dir()}
    return found


def within(name: str, outer: str) -> bool:
    return name == outer or name.startswith(outer + "::")


def top_blocks(code: str):
    """The named namespace blocks at the top level of `code`: (name, body), and the code around them."""
    blocks, rest, depth, i, kept = [], [], 0, 0, 0
    while i < len(code):
        match = NAMESPACE_OPEN.match(code, i) if depth == 0 and code.startswith("namespace", i) else None
        if match and (i == 0 or not (code[i - 1].isalnum() or code[i - 1] == "_")):
            level, j = 1, match.end()
            while j < len(code) and level:
                level += {"{": 1, "}": -1}.get(code[j], 0)
                j += 1
            blocks.append((re.sub(r"\s+", "", match.group(1)), code[match.end():j - 1]))
            rest.append(code[kept:i])
            i = kept = j
            continue
        depth += {"{": 1, "}": -1}.get(code[i], 0)
        i += 1
    rest.append(code[kept:])
    return blocks, " ".join(rest)


def foreign_definitions(text: str, own: str, layers: set) -> list:
    """The namespaces a file opens to define something that are neither its layer's namespace nor
    nested in it. A namespace nested in `own` that is another layer's (pos::client for pos) is
    foreign; one that encloses `own` (pos for pos::client) may only hold the blocks that lead to it."""
    def owner(name: str) -> str:
        return max((layer for layer in layers if within(name, layer)), key=len, default="")

    found = []

    def visit(code: str, prefix: str) -> None:
        blocks, _ = top_blocks(code)
        for name, body in blocks:
            full = f"{prefix}::{name}" if prefix else name
            if within(full, own) and owner(full) == own:
                continue
            if within(own, full):
                visit(body, full)
                _, loose = top_blocks(body)
                if FORWARD.sub(" ", loose).strip():
                    found.append(full)
            elif FORWARD.sub(" ", body).strip():
                found.append(full)

    visit(CODE_NOISE.sub(" ", text), "")
    return found


def check_namespaces(app: pathlib.Path, problems: list) -> None:
    layers = layer_namespaces(app)
    for path in sorted(app.rglob("*")):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        relative = path.relative_to(app).as_posix()
        own = namespace_of(relative)
        if own is None:
            continue
        for name in foreign_definitions(path.read_text(encoding="utf-8"), own, layers):
            problems.append(f"{relative}: defines something in namespace {name}, not its layer's ({own})")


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
    ("app/pos/client/defines_pos.h", "namespace pos {\nclass Store final {};\n}", True),
    ("app/pos/client/spelled_nested.h", "namespace pos {\nclass PosCheck;\nnamespace client {\nclass Store final {};\n}\n}", False),
    ("app/pos/client/nested_text.h", "namespace pos::client::posText {\ninline const int kShown = 1;\n}", False),
    ("app/pos/models/defines_client.h", "namespace pos::client {\nstruct Moved {};\n}", True),
    ("app/pos/widgets/declares_client.h", "namespace pos::client {\nclass PosStore;\n}\nnamespace pos::kit {\nclass Chip final {};\n}", False),
    ("app/features/x/defines_y.h", "namespace features::y {\nclass View final {};\n}", True),
    ("app/features/x/defines_features.h", "namespace features {\nclass Loose final {};\n}", True),
    ("app/features/x/declares_y.h", "namespace features::y {\nclass View;\n}\nnamespace features::x {\nclass Own final {};\n}", False),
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
