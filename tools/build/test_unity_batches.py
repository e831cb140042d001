#!/usr/bin/env python3
"""Checks unity_batches.py on a small set of files: no batch holds two files that clash, the files
that clash with many are placed first (two batches where taking the files by path needs three),
and a target's moc output joins exactly one of its batches and is named for CMake."""
import json
import pathlib
import subprocess
import sys
import tempfile

TOOL = pathlib.Path(__file__).with_name("unity_batches.py")


def main():
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        src = root / "src"
        src.mkdir()
        # p<i>a keeps a name of its own, which every p<j>b but p<i>b uses: by path order the third
        # pair finds no batch free of its partners; placed by how they clash, all "a" files share
        # one batch and all "b" files the other.
        pairs = 3
        for i in range(1, pairs + 1):
            (src / f"p{i}a.cpp").write_text(f"namespace {{\nint own{i}() {{ return {i}; }}\n}}\nint publicA{i}() {{ return own{i}(); }}\n")
            used = " + ".join(f"own{j}()" for j in range(1, pairs + 1) if j != i)
            (src / f"p{i}b.cpp").write_text(f"int own{i}b();\nint publicB{i}() {{ return {used}; }}\n")
        files = sorted(src.glob("*.cpp"))
        moc = root / "build" / "t_autogen" / "mocs_compilation.cpp"
        manifest = root / "manifest.txt"
        manifest.write_text("".join(f"t\t8\t{f}\n" for f in files) + f"t\tmoc\t{moc}\n")
        out = root / "unity"
        subprocess.run([sys.executable, str(TOOL), "write", str(manifest), str(out), str(src)], check=True)

        record = json.loads((out / "batches.json").read_text())
        batches = [sorted(pathlib.Path(p).name for p in b) for b in record["targets"]["t"]]
        problems = []
        if sorted(batches) != [["p1a.cpp", "p2a.cpp", "p3a.cpp"], ["p1b.cpp", "p2b.cpp", "p3b.cpp"]]:
            problems.append(f"batches {batches}")
        texts = [p.read_text() for p in sorted((out / "t").glob("batch_*.cpp"))]
        if sum(t.count("mocs_compilation.cpp") for t in texts) != 1:
            problems.append("the moc output is not in exactly one batch")
        if f'set(unity_mocs_t "{moc}")' not in (out / "batches.cmake").read_text():
            problems.append("batches.cmake does not name the moc output")
        for p in problems:
            print("unity batches:", p)
        return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
