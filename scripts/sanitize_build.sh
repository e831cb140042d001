# Sourced by scripts/sanitize and scripts/stress (with `root` set): the sanitizer options, then the
# instrumented build in build-asan/ (its own folder, with ccache), configured once and brought up
# to date with VELMORA_SANITIZE_JOBS jobs (3 by default). Sets `build` and `jobs`.
build="${VELMORA_SANITIZE_DIR:-$root/build-asan}"
jobs="${VELMORA_SANITIZE_JOBS:-3}"
supp="$root/tools/sanitize"
"$root/scripts/setup"

# The options hold for the build too: gtest_discover_tests runs each test program once to list it.
# detect_leaks: on, with the leaks of Qt's and the system's libraries named in lsan.supp.
export ASAN_OPTIONS="suppressions=$supp/asan.supp:detect_leaks=1:abort_on_error=0:halt_on_error=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=1:${ASAN_OPTIONS_EXTRA:-}"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# Room for at least one build's objects; a larger limit chosen on this machine stays.
case "$(ccache --get-config max_size 2>/dev/null || true)" in
  [5-9]*G | [1-9][0-9]*G | *T) ;;
  *) ccache --max-size=5G >/dev/null 2>&1 || true ;;
esac
if [ ! -f "$build/build.ninja" ]; then
  # -O1 and line tables only: the instrumented build compiles about twice as fast and its reports
  # still name every function and line.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON -DVELMORA_WERROR=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DVELMORA_BUILD_BENCH=OFF
fi
cmake --build "$build" -j "$jobs"
