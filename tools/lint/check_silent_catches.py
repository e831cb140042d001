#!/usr/bin/env python3
"""Refuses a `catch (...)` block that lets a failure vanish, and a fault that is only shown.

The failure policy of this code base: an outside failure (network, server, refusal) is a value
with its user message; anything else is a fault, logged once with its context, shown as the
generic message and never retried as if the network had failed. A handler that catches
everything must therefore do at least one of these, written in its own braces:

- log: call one of the project's logging functions (`LOGS`): `logDroppedFailure`,
  `reportFailure` (which logs a fault and answers the user's message) or a form of it
  (`reportPosFailure`, `loginErrorMessage`, the point-of-sale feedback's `error`),
  `logDetachedFailure`, or Qt's `qCWarning`/`qCCritical`/`qCInfo`/`qWarning`/`qCritical`/`qInfo`
  (debug output is off in the field and does not count);
- rethrow: `throw;`, a `throw` of another failure, or `std::rethrow_exception`; handing the
  failure itself on with `std::current_exception()` counts too (no `co_await` may sit in a
  handler, so a coroutine keeps the failure and rethrows or reports it after the handler, or
  gives it to a callee that does).

Showing a text alone (a toast, a failure line), setting a flag (`failed = true`), resetting a
value, returning a default or writing the generic text by hand are none of these: the fault would
reach no log. The one shape let through without them is the inspection of a failure someone
still holds: a `try` whose only statement is
`std::rethrow_exception(held);` (or `if (held) std::rethrow_exception(held);`), where the
handlers only sort `held` by its type.

The text of a failure is read through `reportFailure` (or `reportPosFailure`), which logs a fault
on the way, wherever it is shown: a call of `userMessage` or `posErrorMessage` (`UNREPORTED`)
outside the files that define those helpers is refused, in a handler or after it (a coroutine
that keeps the failure and shows it later), since the fault it shows would reach no log.

Usage: check_silent_catches.py DIR_OR_FILE... Exits 1 and lists file:line for each silent
handler and each unreported text; exits 2 when its own self-test gives a wrong answer.
"""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from check_coawait_temporaries import run_lint, strip  # noqa: E402  (one stripper, one runner)

SUFFIXES = {".cpp", ".h", ".hpp", ".cc"}

LOGS = ["logDroppedFailure", "reportFailure", "reportPosFailure", "loginErrorMessage", "logDetachedFailure",
        "qCWarning", "qCCritical", "qCInfo", "qWarning", "qCritical", "qInfo"]
UNREPORTED = re.compile(r"\b(userMessage|posErrorMessage)\s*\(")
# The helpers themselves: where the plain texts are defined and read by the reporting forms.
HELPER_FILES = ("app/base/user_message.h", "app/base/user_message.cpp", "app/base/reported_failure.cpp",
                "app/pos/models/display_texts.h", "app/pos/models/display_texts.cpp")

CALL = re.compile(r"\b(" + "|".join(LOGS) + r")\s*\(")
FEEDBACK_ERROR = re.compile(r"\bfeedback\s*(\.|->)\s*error\s*\(")
RETHROW = re.compile(r"\bthrow\b|\brethrow_exception\s*\(|\bcurrent_exception\s*\(")
CATCH_ALL = re.compile(r"\bcatch\s*\(\s*\.\.\.\s*\)\s*\{")
HELD = r"(std\s*::\s*move\s*\(\s*)?[\w.>\-]+\s*\)?"
INSPECTION = re.compile(r"\{\s*(if\s*\(\s*[\w.>\-!]+\s*\)\s*)?std\s*::\s*rethrow_exception\s*\(\s*" + HELD + r"\s*\)\s*;\s*\}\s*$")


def matching_brace(code: str, open_at: int) -> int:
    """The index of the brace that closes the one at `open_at`."""
    depth = 0
    for i in range(open_at, len(code)):
        if code[i] == "{":
            depth += 1
        elif code[i] == "}":
            depth -= 1
            if depth == 0:
                return i
    return len(code)


def try_block_before(code: str, handler_at: int) -> str:
    """The `try { ... }` block of the handler at `handler_at` (earlier handlers skipped), or ""."""
    i = handler_at
    while True:
        head = code[:i].rstrip()
        if not head.endswith("}"):
            return ""
        depth, j = 0, len(head) - 1
        while j >= 0:
            if head[j] == "}":
                depth += 1
            elif head[j] == "{":
                depth -= 1
                if depth == 0:
                    break
            j -= 1
        before = code[:j].rstrip()
        if before.endswith("try"):
            return head[j:]
        handler = re.search(r"\bcatch\s*\([^()]*(\([^()]*\)[^()]*)*\)\s*$", before)
        if not handler:
            return ""
        i = handler.start()


def acts(body: str) -> bool:
    return bool(CALL.search(body) or FEEDBACK_ERROR.search(body) or RETHROW.search(body))


def findings(path: pathlib.Path):
    code = strip(path.read_text(encoding="utf-8", errors="replace"))
    for m in CATCH_ALL.finditer(code):
        body = code[m.end() - 1:matching_brace(code, m.end() - 1) + 1]
        if acts(body):
            continue
        if INSPECTION.search(try_block_before(code, m.start())):
            continue
        yield code.count("\n", 0, m.start()) + 1, "catch (...) that neither logs, reports nor rethrows the failure"
    if path.resolve().as_posix().endswith(HELPER_FILES):
        return
    for m in UNREPORTED.finditer(code):
        yield code.count("\n", 0, m.start()) + 1, f"{m.group(1)} shows a fault without logging it (use reportFailure)"


# Shapes the check must refuse and shapes it must let pass; checked before every scan so that a
# change to the patterns cannot quietly make the check blind.
SELF_TEST_BAD = [
    "try { run(); } catch (...) {}",
    "try { run(); } catch (...) { /* never fails */ }",
    "try { run(); } catch (...) { // logDroppedFailure(u\"x\");\n}",
    "try { co_await go(); } catch (...) { failed = true; }",
    "try { x = read(); } catch (...) { x.reset(); co_return std::nullopt; }",
    "try { go(); } catch (...) { error = core::apiText::somethingWrong; }",
    "try { go(); } catch (...) { log(\"throw\"); }",
    "try { go(); } catch (const ApiException& e) { throw; } catch (...) { return false; }",
    "try { std::rethrow_exception(p); go(); } catch (...) { return true; }",
    "try { go(); } catch (...) { m_thrower = 1; myshowToast = 2; }",
    "try { go(); } catch (...) { if (self) ui::showToast(self, QStringLiteral(\"Kaydedilemedi.\"), tone); }",
    "try { go(); } catch (...) { m_live->setFailure(text); }",
    "try { run(); } catch (...) { if (self) ui::showToast(self, core::userMessage(std::current_exception()), tone); }",
    "try { run(); } catch (...) { m_error = core::userMessage(std::current_exception()); }",
    "try { co_await run(); } catch (...) { failure = std::current_exception(); }\nif (failure)\n    m_error = core::userMessage(failure);",
    "try { co_await send(); } catch (...) { failure = std::current_exception(); }\nm_error = pos::posErrorMessage(failure);",
    # A prefixed character literal before the handler must not hide the rest of the file.
    "path += u'.' + extension;\ntry { co_await write(); } catch (...) { failed = true; }",
    "const char32_t c = U'x'; const wchar_t w = L'y';\ntry { go(); } catch (...) {}",
    "const int n = 1'000 + 0xFF'FF;\ntry { go(); } catch (...) { return false; }",
]
SELF_TEST_GOOD = [
    "try { run(); } catch (...) { core::logDroppedFailure(u\"optional read\"); }",
    "try { run(); } catch (...) { qCWarning(lcAsync) << \"failed\"; }",
    "try { run(); } catch (...) { cleanUp(); throw; }",
    "try { run(); } catch (...) { throw UpdateException(UpdateFailure::network, text); }",
    "try { co_await run(); } catch (...) { failure = std::current_exception(); }",
    "try { run(); } catch (...) { if (self) ui::showToast(self, core::reportFailure(u\"menu read\"), tone); }",
    "try { run(); } catch (...) { m_error = core::reportFailure(u\"saving the menu\"); }",
    "try { co_await run(); } catch (...) { failure = std::current_exception(); }\nif (failure)\n    m_error = core::reportFailure(u\"saving\", failure);",
    "try { co_await send(); } catch (...) { failure = std::current_exception(); }\nm_error = pos::reportPosFailure(u\"stock movement\", failure);",
    "try { run(); } catch (...) { feedback.error(u\"check command\", std::current_exception()); }",
    "// userMessage(failure) would show a fault without a trace\nm_note = QStringLiteral(\"userMessage(x)\");",
    "try {\n    std::rethrow_exception(failure);\n} catch (const ApiException& e) {\n    return e.message();\n} catch (...) {\n    return fallback;\n}",
    "try { std::rethrow_exception(state->error); } catch (const E& match) { return match; } catch (...) { return std::nullopt; }",
    "try {\n    if (error)\n        std::rethrow_exception(error);\n} catch (const ApiException& f) {\n    return f.statusCode() >= 500;\n} catch (...) {\n    return false;\n}",
    "try { std::rethrow_exception(std::move(error)); } catch (const std::exception& e) { return e.what(); } catch (...) { return u; }",
]


def main(argv):
    return run_lint(argv, findings, SELF_TEST_BAD, SELF_TEST_GOOD,
                    lambda path, finding: f"{path}:{finding[0]}: {finding[1]}")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
