#!/usr/bin/env bash
# The end-to-end run of the real program: checks that this machine can show a window to a
# script (a virtual X server, a D-Bus session and the accessibility bus), then runs the driver
# inside a private D-Bus session. Exits 77 (reported as skipped) when something is missing.
#   tests/e2e/run_e2e.sh <build folder>
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?usage: run_e2e.sh <build folder>}"
skip() { echo "SKIPPED: $*" >&2; exit 77; }

# The accessibility bindings live in the system's Python, not in a private one on PATH.
python=/usr/bin/python3
[ -x "$python" ] || skip "the system python3 is missing"
command -v Xvfb >/dev/null || skip "Xvfb is not installed (scripts/setup installs xvfb)"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed (package dbus)"
command -v xwininfo >/dev/null || skip "xwininfo is not installed (package x11-utils)"
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "the accessibility bus is not installed (package at-spi2-core)"
"$python" -c "import gi; gi.require_version('Atspi', '2.0'); from gi.repository import Atspi" 2>/dev/null \
  || skip "python3 cannot load AT-SPI (packages python3-gi, gir1.2-atspi-2.0)"
[ -x "$build/velmora_divavuda" ] || skip "the program is not built: $build/velmora_divavuda"
[ -x "$build/velmora_sandbox" ] || skip "the sandbox is not built: $build/velmora_sandbox"

# Every run has its own runtime folder: the accessibility bus puts its socket there (under the
# shared ~/.cache without one), and two runs at once would otherwise cut each other off.
runtime="$(mktemp -d "${TMPDIR:-/tmp}/velmora-e2e-runtime.XXXXXX")"
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR="$runtime" dbus-run-session -- "$python" "$here/e2e_program.py" --build "$build" "${@:2}"
