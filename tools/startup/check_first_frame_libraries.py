#!/usr/bin/env python3
"""Starts the program to its first painted frame and fails when it opened a library that waits
for its first use (HTTP, TLS, printing, spreadsheets): those belong to the first request, print
or export, not to the start.

Usage: check_first_frame_libraries.py <build folder>
"""
import os
import pathlib
import subprocess
import sys
import tempfile

LATE = ("libcurl.so", "libssl.so", "libcrypto.so", "libcups.so", "libzip.so")


def main() -> int:
    build = pathlib.Path(sys.argv[1])
    program = build / "velmora_divavuda"
    with tempfile.TemporaryDirectory() as home:
        runtime = pathlib.Path(home) / "run"
        runtime.mkdir(mode=0o700)
        env = dict(os.environ)
        env.update({
            "QT_QPA_PLATFORM": "offscreen",
            "VELMORA_EXIT_AFTER_FIRST_FRAME": "1",
            "VELMORA_GRAPHICS_ASSUME_LEVEL": "b000",
            "XDG_RUNTIME_DIR": str(runtime),
            "XDG_CONFIG_HOME": str(pathlib.Path(home) / "config"),
            "XDG_DATA_HOME": str(pathlib.Path(home) / "data"),
            "LD_DEBUG": "libs",
        })
        run = subprocess.run([str(program)], env=env, capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        print(f"the program did not reach its first frame (exit {run.returncode}):\n{run.stderr[-2000:]}")
        return 1
    opened = {line.split()[-1] for line in run.stderr.splitlines() if "calling init:" in line}
    if not any(path.endswith("libapp.so") for path in opened):
        print("the loader's report names no library of the program: nothing was checked")
        return 1
    early = sorted(path for path in opened if any(os.path.basename(path).startswith(name) for name in LATE))
    for path in early:
        print(f"opened before the first frame: {path}")
    return 1 if early else 0


if __name__ == "__main__":
    sys.exit(main())
