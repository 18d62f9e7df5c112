#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer into build-asan/ (the normal build/ stays as it is) and runs every
# test there. The tests' sanitizer settings (leak suppressions in scripts/sanitizer/lsan.supp)
# come with the build, so ctest in build-asan/ alone runs them the same way.
set -euo pipefail
source "$(dirname "$0")/common.sh"
SANITIZED_DIR="${SANITIZED_DIR:-$ROOT/build-asan}"
if [ ! -f "$SANITIZED_DIR/build.ninja" ]; then
    cmake -S "$ROOT" -B "$SANITIZED_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIRN_SANITIZE=ON
fi
cmake --build "$SANITIZED_DIR" --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen
cd "$SANITIZED_DIR"
ctest --output-on-failure -j"$(nproc)" "$@"
