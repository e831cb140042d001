#!/usr/bin/env python3
"""Refuses a Latin-1 literal that holds a byte above 0x7F.

`QLatin1String`, `QLatin1StringView`, `QLatin1Char` and the `_L1` suffix read each byte of
their literal as one Latin-1 character. The sources are UTF-8, so a literal with a letter beyond
ASCII ("ğ", "ı", "ç", "₺") becomes two or three wrong characters: a comparison with it never
matches and a text built from it shows mojibake. Such a text is a `QStringLiteral` (or `u"…"_s`).

Usage: check_latin1_literals.py DIR_OR_FILE... Exits 1 and lists file:line for each such
literal; exits 2 when its own self-test gives a wrong answer.
"""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from check_coawait_temporaries import run_lint, strip  # noqa: E402  (one stripper, one runner)

CALL = re.compile(r"\b(QLatin1String|QLatin1StringView|QLatin1Char)\s*[({]")
SUFFIX = re.compile(r'"(?:[^"\\\n]|\\.)*"_L1\b')


def closing(code: str, at: int) -> int:
    """The offset of the bracket that closes the one at `at` (in code without literals)."""
    depth = 0
    for j in range(at, len(code)):
        if code[j] in "({[":
            depth += 1
        elif code[j] in ")}]":
            depth -= 1
            if depth == 0:
                return j
    return len(code)


def findings(path: pathlib.Path):
    text = path.read_text(encoding="utf-8", errors="replace")
    code = strip(text)  # comments and literals blanked, offsets kept
    for m in CALL.finditer(code):
        open_at = m.end() - 1
        argument = text[open_at:closing(code, open_at) + 1]
        if any(ord(c) > 0x7F for c in argument):
            yield code.count("\n", 0, m.start()) + 1, m.group(1)
    for m in SUFFIX.finditer(text):
        suffix_at = m.end() - 3
        if code[suffix_at:m.end()] != "_L1":
            continue  # inside a comment or another literal
        if any(ord(c) > 0x7F for c in m.group(0)):
            yield code.count("\n", 0, m.start()) + 1, "_L1"


SELF_TEST_BAD = [
    'if (reason != QLatin1String("Bağlı değil")) go();',
    'const auto a = QLatin1StringView("çay");',
    "const QChar c = QLatin1Char('ş');",
    'x = QLatin1String{"₺"};',
    'x = u"" + "Ayşe"_L1;',
    'x = QLatin1String(\n    "ok" "değil");',
]
SELF_TEST_GOOD = [
    'if (state == QLatin1String("OPEN")) go();',
    'x = QStringLiteral("Bağlı değil") + QLatin1Char(\'.\');',
    '// QLatin1String("değil") would be wrong\nx = QLatin1String("\\xe7");',
    'x = QLatin1String("a") + QStringLiteral("ğ");',
    'x = "ok"_L1; // "ş"_L1 in a comment',
]


def main(argv):
    return run_lint(argv, findings, SELF_TEST_BAD, SELF_TEST_GOOD,
                    lambda path, f: f"{path}:{f[0]}: {f[1]} literal with a byte above 0x7F (UTF-8 read as Latin-1): use QStringLiteral")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
