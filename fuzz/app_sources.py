#!/usr/bin/env python3
"""Prints the application sources the fuzz drivers need, as a CMake list (paths under app/).

The engine build compiles only these (instrumented compiles are slow): the source of every app
header the drivers reach through their includes, with the sources beside it that have no header
of their own and include it (pos_store.h: pos_store.cpp and pos_store_send.cpp), followed through
the includes of those sources in turn. Headers go in too, for moc.

    app_sources.py <source root> <driver source>...
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def main():
    root = os.path.abspath(sys.argv[1])
    app = os.path.join(root, 'app')
    search = [app, root, os.path.join(root, 'tests')]

    def resolve(name, including):
        for base in search + [os.path.dirname(including)]:
            path = os.path.normpath(os.path.join(base, name))
            if os.path.isfile(path):
                return path
        return None

    def siblings(header):
        # The header's own source, and the sources beside it without a header of their own that
        # include it: those define parts of what it declares (pos_store_send.cpp for
        # pos_store.h, layer_filter.cpp for expression_parser.h).
        folder = os.path.dirname(header)
        found = []
        for name in sorted(os.listdir(folder)):
            if not name.endswith('.cpp'):
                continue
            path = os.path.join(folder, name)
            if path[:-4] + '.h' == header:
                found.append(path)
            elif not os.path.isfile(path[:-4] + '.h'):
                with open(path, encoding='utf-8') as source:
                    if any(resolve(m.group(1), path) == header for m in INCLUDE.finditer(source.read())):
                        found.append(path)
        return found

    seen = set()
    stack = [os.path.abspath(p) for p in sys.argv[2:]]
    while stack:
        path = stack.pop()
        if path in seen:
            continue
        seen.add(path)
        with open(path, encoding='utf-8') as source:
            text = source.read()
        for match in INCLUDE.finditer(text):
            found = resolve(match.group(1), path)
            if found and found not in seen:
                stack.append(found)
        if path.endswith('.h') and path.startswith(app + os.sep):
            stack.extend(s for s in siblings(path) if s not in seen)

    inside = sorted(os.path.relpath(p, app) for p in seen if p.startswith(app + os.sep))
    print(';'.join(inside), end='')


if __name__ == '__main__':
    main()
