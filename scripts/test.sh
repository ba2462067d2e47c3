#!/usr/bin/env bash
# Builds everything and runs the tests.
#   scripts/test.sh                          plain build in build/, every test
#   scripts/test.sh --sanitize address,undefined   build in build-address-undefined/
#   scripts/test.sh --sanitize thread --label concurrency
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=""
label=""
while (($#)); do
  case "$1" in
    --sanitize) sanitize="$2"; shift 2 ;;
    --label) label="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
build="build"
[ -n "$sanitize" ] && build="build-${sanitize//,/-}"
# Line tables only (-g1): backtraces keep their files and lines, and the compiler does half the
# work of full debug information. The sanitizers' own advice is -O1: reports stay readable, and
# the build takes less than half the time of -O2 under instrumentation.
optimize="-O2"
[ -n "$sanitize" ] && optimize="-O1"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONALDOCK_WERROR=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimize -g1 -DNDEBUG" \
  -DTONALDOCK_SANITIZE="$sanitize" >/dev/null
if [ -n "$label" ]; then
  # A labelled run needs only the test programs named after its label (the concurrency tests
  # under ThreadSanitizer): building everything else there would only cost time.
  mapfile -t targets < <(cmake --build "$build" --target help | grep -o "tonal_dock_[a-z_]*_${label}_tests" | sort -u)
  if ((${#targets[@]} == 0)); then
    echo "no test program for label $label" >&2
    exit 1
  fi
  cmake --build "$build" --target "${targets[@]}"
else
  cmake --build "$build"
fi
jobs=$(nproc)
args=(--test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" --timeout 600)
[ -n "$label" ] && args+=(-L "$label")
if [ "$sanitize" = "thread" ]; then
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
elif [ -n "$sanitize" ]; then
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
ctest "${args[@]}"
