#!/usr/bin/env python3
"""Refuses connections by name: `SIGNAL(...)`, `SLOT(...)` and `METHOD(...)`.

A connection by name is resolved at run time: a signal or slot that does not exist, or has
other arguments, leaves only a warning on stderr and a connection that never fires (the command
palette once waited for a `changed()` the workspace does not have). A function-pointer connection
is checked by the compiler.

Usage: check_string_connections.py DIR_OR_FILE... Exits 1 and lists file:line for each
connection by name; exits 2 when its own self-test gives a wrong answer.
"""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from check_coawait_temporaries import run_lint, strip  # noqa: E402  (one stripper, one runner)

BY_NAME = re.compile(r"(?<![A-Za-z0-9_])(SIGNAL|SLOT|METHOD)\s*\(")


def findings(path: pathlib.Path):
    code = strip(path.read_text(encoding="utf-8", errors="replace"))
    for m in BY_NAME.finditer(code):
        yield code.count("\n", 0, m.start()) + 1, m.group(1)


SELF_TEST_BAD = [
    "QObject::connect(changes, SIGNAL(changed()), view, SLOT(refresh()));",
    "connect(button,SIGNAL (clicked()), this, SLOT(go()));",
    "QMetaObject::connectSlotsByName(this); connect(a, SIGNAL(x()), b, METHOD(y()));",
]
SELF_TEST_GOOD = [
    "connect(changes, &cloud::Workspace::restaurantChanged, view, &FeeTariffView::refresh);",
    "// connect(a, SIGNAL(x()), b, SLOT(y())) never fires when x is missing",
    "const char* text = \"SLOT(refresh())\"; Q_SIGNAL void changed(); MY_SLOT(x);",
]


def main(argv):
    return run_lint(argv, findings, SELF_TEST_BAD, SELF_TEST_GOOD,
                    lambda path, f: f"{path}:{f[0]}: connection by name with {f[1]}(): use a function-pointer connection")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
