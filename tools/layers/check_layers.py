#!/usr/bin/env python3
"""Fails when a file of the application library includes a header of a layer it may not use.

Layers are folders of app/; each may include only itself and the layers listed for it below. A
feature (app/features/<name>/) may include only its own folder, never another feature.
Usage: check_layers.py <repository root>
"""
import pathlib
import re
import sys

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

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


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


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    app = root / "app"
    problems = []
    for path in sorted(app.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        relative = path.relative_to(app).as_posix()
        own = layer_of(relative)
        if own is None:
            problems.append(f"{relative}: lies in no layer folder")
            continue
        for target in INCLUDE.findall(path.read_text(encoding="utf-8")):
            top = target.split("/")[0]
            if top in OUTSIDE:
                if own not in OUTSIDE[top]:
                    problems.append(f"{relative}: {own} may not include {target}")
                continue
            if not (app / target).is_file():
                if "/" in target:
                    problems.append(f"{relative}: includes {target}, which is not a file of app/")
                continue  # a header beside the file, such as a generated one
            other = layer_of(target)
            if other == own:
                if own == "features" and feature_of(relative) != feature_of(target):
                    problems.append(f"{relative}: a feature may not include another feature ({target})")
                continue
            if other not in LAYERS[own]:
                problems.append(f"{relative}: {own} may not include {target} ({other})")
    for line in problems:
        print(line)
    if problems:
        print(f"{len(problems)} include(s) against the layer order")
        return 1
    print("layers: every include follows the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
