#!/usr/bin/env bash
# Installs what is missing, builds the suite and runs every test.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
install_missing_packages
install_missing_packages "$ROOT/test-packages.txt"
configure_and_build
export QT_QPA_PLATFORM=offscreen
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)" "$@"
