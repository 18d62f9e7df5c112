#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer into build-asan/ (the normal build/ stays as it is) and runs every
# test there. The tests' sanitizer settings (leak suppressions in scripts/sanitizer/lsan.supp)
# come with the build, so ctest in build-asan/ alone runs them the same way.
set -euo pipefail
source "$(dirname "$0")/common.sh"
SANITIZED_DIR="${SANITIZED_DIR:-$ROOT/build-asan}"
# Instrumented tests run several times slower: every test's time limit is multiplied by this.
TIMEOUT_SCALE="${ZIRN_TEST_TIMEOUT_SCALE:-4}"
if [ ! -f "$SANITIZED_DIR/build.ninja" ]; then
    # Light optimisation and line tables only: reports still name files and lines, and the
    # instrumented suite builds far faster than with full debug information.
    cmake -S "$ROOT" -B "$SANITIZED_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIRN_SANITIZE=ON \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DZIRN_TEST_TIMEOUT_SCALE="$TIMEOUT_SCALE"
elif ! grep -qx "ZIRN_TEST_TIMEOUT_SCALE:STRING=$TIMEOUT_SCALE" "$SANITIZED_DIR/CMakeCache.txt"; then
    cmake "$SANITIZED_DIR" -DZIRN_TEST_TIMEOUT_SCALE="$TIMEOUT_SCALE"
fi
cmake --build "$SANITIZED_DIR" --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen
# The same settings as the build gives its window tests (CMakeLists.txt, ZIRN_SANITIZER_ENV).
export LSAN_OPTIONS="suppressions=$ROOT/scripts/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"
cd "$SANITIZED_DIR"
ctest --output-on-failure -j"$(nproc)" "$@"
