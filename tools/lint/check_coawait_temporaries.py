#!/usr/bin/env python3
"""Finds temporaries that g++ 12 destroys twice when they sit inside a `co_await` full-expression.

g++ 12.2 runs the destructor of a lambda closure or of an aggregate built in place
(`Type{...}`, `{...}` passed for an aggregate parameter) twice when that temporary lives in the
same full-expression as a `co_await`: a captured shared_ptr loses a reference it never had and
frees what others still hold. Objects built by a constructor call are not affected, and
`std::initializer_list` temporaries do not compile there at all. The cure is a named local made
before the `co_await`.

This check flags every lambda and every braced initialiser inside a full-expression that holds a
`co_await` (it cannot tell an aggregate from a class with a constructor, so braced
initialisers are refused as a whole: name them). Usage: check_coawait_temporaries.py DIR...
A `co_await` in a branch of the conditional operator is refused too: g++ 12 corrupts its
result. So is a `co_await` in the condition of `if`, `while` or `switch` unless the condition
declares a variable (`if (auto v = co_await f())`): in a coroutine with no local variable of its
own, g++ 12 keeps the awaiter of such a condition outside the coroutine's frame, so the coroutine
crashes when it resumes after a real suspension and its frame is never freed when the awaited
task had already finished. Exits 1 and lists file:line for each finding.
"""
import pathlib
import re
import sys

SUFFIXES = {".cpp", ".h", ".hpp", ".cc"}
IDENT = re.compile(r"[A-Za-z0-9_]")


def is_digit_separator(text: str, i: int) -> bool:
    """Whether the quote at `i` separates digits of a number (1'000) rather than opening a
    character literal, prefixed (u'.', U'x', L'x', u8'x') or not."""
    j = i
    while j > 0 and (text[j - 1].isalnum() or text[j - 1] in "_'"):
        j -= 1
    return j < i and text[j].isdigit()


def strip(text: str) -> str:
    """Blanks comments and string/char literals, keeping offsets and newlines."""
    out = list(text)
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            for k in range(i, j):
                out[k] = " "
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            for k in range(i, j):
                if out[k] != "\n":
                    out[k] = " "
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not IDENT.match(text[i - 1])):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            end = n if end < 0 else end + len(m.group(1)) + 2
            for k in range(i + 1, end):
                if out[k] != "\n":
                    out[k] = " "
            i = end
        elif c in "\"'":
            if c == "'" and is_digit_separator(text, i):  # 1'000, 0xFF'FF
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            for k in range(i + 1, min(j, n)):
                out[k] = " "
            i = j + 1
        else:
            i += 1
    return "".join(out)


def full_expression(code: str, at: int) -> tuple[int, int]:
    """The span of the full-expression holding the `co_await` at `at`."""
    depth, j = 0, at
    while j < len(code):
        c = code[j]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                break
            depth -= 1
        elif c == ";" and depth == 0:
            break
        j += 1
    # Backwards only parentheses and brackets nest: a brace at depth 0 ends a block or opens
    # one, and either way the full-expression starts after it.
    depth, i = 0, at
    while i > 0:
        c = code[i - 1]
        if c in ")]":
            depth += 1
        elif c in "([":
            if depth == 0:
                break
            depth -= 1
        elif c in ";{}" and depth == 0:
            break
        i -= 1
    return i, j


CONDITION_KEYWORD = re.compile(r"\b(if|while|switch)\s*(constexpr\s*)?$")
# A condition that declares its variable: `Type name = co_await ...`.
DECLARATION = re.compile(r"\s*(const\s+)?[\w:]+(\s*<[^;{}]*>)?[\s*&]+\w+\s*=\s*")


def in_plain_condition(code: str, start: int, at: int) -> bool:
    """Whether the `co_await` at `at`, in the full-expression starting at `start`, is (part of)
    the condition of an if/while/switch that declares no variable."""
    if start == 0 or code[start - 1] != "(":
        return False
    if not CONDITION_KEYWORD.search(code[max(0, start - 40):start - 1].rstrip()):
        return False
    return not DECLARATION.fullmatch(code[start:at])


LAMBDA = re.compile(r"\[[^\[\]]*\]\s*(\(|\{|mutable\b|->)")
BRACED = re.compile(r"(\w|>|[(,=]|return)\s*\{")
KEYWORD_BEFORE_BRACE = re.compile(r"\b(else|do|try|const|noexcept|override|mutable)\s*\{$")


def findings(path: pathlib.Path):
    code = strip(path.read_text(encoding="utf-8", errors="replace"))
    seen = set()
    for m in re.finditer(r"\bco_await\b", code):
        start, end = full_expression(code, m.start())
        if "?" in code[start:m.start()]:
            # g++ 12 also corrupts the result of a `co_await` in a branch of `?:` (a removed
            # product photo read freed memory): await into a named local, then choose.
            yield code.count("\n", 0, m.start()) + 1, "co_await in a branch of ?:"
        if in_plain_condition(code, start, m.start()):
            yield code.count("\n", 0, m.start()) + 1, "co_await as the condition of if/while/switch"
        if (start, end) in seen:
            continue
        seen.add((start, end))
        expr = code[start:end]
        for lm in LAMBDA.finditer(expr):
            before = expr[:lm.start()].rstrip()
            if before and (IDENT.match(before[-1]) or before[-1] in ")]"):
                continue  # subscript, not a lambda
            yield code.count("\n", 0, start + lm.start()) + 1, "lambda inside a co_await full-expression"
            break
        else:
            for bm in BRACED.finditer(expr):
                head = expr[:bm.end()]
                if KEYWORD_BEFORE_BRACE.search(head):
                    continue
                yield code.count("\n", 0, start + bm.start()) + 1, "braced initialiser inside a co_await full-expression"
                break


# Shapes the check must refuse and shapes it must let pass; checked before every scan so that a
# change to the patterns cannot quietly make the check blind.
SELF_TEST_BAD = [
    "r = co_await showSheet(context, [shared] { return new Dialog(shared); }, 4);",
    "if (ok) { auto v = co_await f.run(1, [] { return go(); }); }",
    "co_await take(Aggregate {sharedPtr});",
    "co_return co_await open(address, {}, logger);",
    "x = co_await call(a,\n    [p = std::move(q)]() mutable { return p; });",
    "const auto copy = cache ? co_await cache->get(key) : std::nullopt;",
    "auto r = pick ? co_await upload(a) : co_await remove(b);",
    "if (co_await std::move(ask))\n    proceed();",
    "if (!co_await finishesWithin(viaDoh, 10))\n    throw 1;",
    "while (co_await next()) { run(); }",
    "switch (co_await next()) {\ncase 1: break;\n}",
    "if (deadline && !co_await finishesWithin(r, ms)) { stop(); }",
]
SELF_TEST_GOOD = [
    "auto builder = [shared] { return new Dialog(shared); };\nr = co_await showSheet(context, std::move(builder));",
    "const T value = co_await load(key, QStringLiteral(\"a{b}\"), items[i]);",
    "co_await delay(10); // not [x] { } here",
    "auto t = Task {}; const bool ready = co_await isReady(flags[0]);\nif (ready) { run(); }",
    "if (const auto text = co_await std::move(read)) { use(*text); }",
    "while (auto chunk = co_await nextOf(impl, t, url)) { take(*chunk); }",
    "if (const std::optional<core::MapPoint> found = co_await std::move(task)) { go(); }",
    "const auto v = co_await load(ok ? 1 : 2);\nconst auto w = ok ? v : other;",
]


def self_test(findings, bad, good):
    """The snippets each lint carries: every bad one must be found, no good one."""
    import tempfile
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for i, snippet in enumerate(bad + good):
            path = pathlib.Path(folder) / f"case{i}.cpp"
            path.write_text("void f() {\n" + snippet + "\n}\n")
            found = list(findings(path))
            if (i < len(bad)) != bool(found):
                failures.append(snippet)
    return failures


def run_lint(argv, findings, bad, good, report):
    """Self-test first (exit 2 on a wrong answer), then every source file under the roots given
    (exit 1 when anything is found). `report(path, finding)` is the line printed for a finding."""
    broken = self_test(findings, bad, good)
    if broken:
        for snippet in broken:
            print(f"self-test: wrong answer for: {snippet!r}")
        return 2
    roots = [pathlib.Path(a) for a in argv[1:]] or [pathlib.Path(".")]
    count = 0
    for root in roots:
        files = [root] if root.is_file() else sorted(p for p in root.rglob("*") if p.suffix in SUFFIXES)
        for path in files:
            for finding in findings(path):
                print(report(path, finding))
                count += 1
    return 1 if count else 0


def main(argv):
    return run_lint(argv, findings, SELF_TEST_BAD, SELF_TEST_GOOD,
                    lambda path, f: f"{path}:{f[0]}: {f[1]} (make it a named local first)")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
