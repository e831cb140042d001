#!/usr/bin/env python3
"""Shows that the compiler itself refuses an include against the layer order.

Each case compiles a one-line file with the exact command of one of a layer's own sources (from
the build's compile_commands.json) and expects it to compile, or to stop because the header is
not found at all: the layer's include folders hold only the folders it may use.
Usage: check_include_roots.py <build folder>
"""
import json
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile

# (a source whose command is borrowed, the include, whether it must compile)
CASES = [
    ("app/base/clock.cpp", '"base/text.h"', True),
    ("app/base/clock.cpp", '"shell/desktop_shell.h"', False),
    ("app/base/clock.cpp", "<shell/desktop_shell.h>", False),
    ("app/base/clock.cpp", '"app/shell/desktop_shell.h"', False),
    ("app/base/clock.cpp", '"cloud/workspace.h"', False),
    ("app/features/updates/update_parts.cpp", '"features/updates/update_parts.h"', True),
    ("app/features/updates/update_parts.cpp", '"features/orders/order_card.h"', False),
    ("app/features/updates/update_parts.cpp", '"widgets/address_options_dialog.h"', False),
    ("app/pos/models/check.cpp", '"pos/models/check.h"', True),
    ("app/pos/models/check.cpp", '"pos/client/pos_connection.h"', False),
]


def command_for(entries, root: pathlib.Path, build: pathlib.Path, source: str):
    wanted = (root / source).resolve()
    # A source compiled in a unity batch (cmake/unity.cmake) has the command of its batch.
    batches = build / "unity" / "batches.json"
    if batches.is_file():
        for target, groups in json.loads(batches.read_text(encoding="utf-8"))["targets"].items():
            for k, group in enumerate(groups):
                if any(pathlib.Path(member).resolve() == wanted for member in group):
                    wanted = (build / "unity" / target / f"batch_{k}.cpp").resolve()
    for entry in entries:
        if pathlib.Path(entry["file"]).resolve() == wanted:
            return entry
    raise SystemExit(f"{source}: not in compile_commands.json")


def compile_probe(entry, include: str, folder: pathlib.Path):
    probe = folder / "probe.cpp"
    probe.write_text(f"#include {include}\n", encoding="utf-8")
    args, skip = [], False
    for arg in shlex.split(entry["command"]):
        if skip:
            skip = False
        elif arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif arg in ("-c", "-MD", "-MMD", "-Werror") or pathlib.Path(arg).name == pathlib.Path(entry["file"]).name:
            continue
        else:
            args.append(arg)
    if pathlib.Path(args[0]).name == "ccache":
        args = args[1:]
    return subprocess.run(args + ["-fsyntax-only", str(probe)], cwd=entry["directory"],
                          capture_output=True, text=True)


def main() -> int:
    build = pathlib.Path(sys.argv[1]).resolve()
    entries = json.loads((build / "compile_commands.json").read_text(encoding="utf-8"))
    # The checkout the build was configured from.
    cache = (build / "CMakeCache.txt").read_text(encoding="utf-8")
    root = pathlib.Path(re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", cache, re.MULTILINE).group(1))
    wrong = 0
    with tempfile.TemporaryDirectory() as folder:
        for source, include, compiles in CASES:
            result = compile_probe(command_for(entries, root, build, source), include, pathlib.Path(folder))
            name = include.strip('"<>')
            # A refusal only shows something when the header is there to be found.
            if not (root / "app" / name).is_file() and not (root / name).is_file():
                print(f"{source}: #include {include}: no such header in the checkout")
                wrong += 1
                continue
            # g++ and clang word a missing header differently.
            refused = result.returncode != 0 and (f"{name}: No such file or directory" in result.stderr
                                                  or f"'{name}' file not found" in result.stderr)
            if compiles and result.returncode != 0:
                print(f"{source}: #include {include} should compile:\n{result.stderr[:2000]}")
                wrong += 1
            elif not compiles and not refused:
                print(f"{source}: #include {include} should not be found:\n{result.stderr[:2000]}")
                wrong += 1
            else:
                print(f"{source}: #include {include}: {'compiles' if compiles else 'not found'}")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
