#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts a program (Talvex_3D by default).
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
install_missing_packages
configure_and_build
PROGRAM="${1:-Talvex_3D}"
shift || true
if [ -x "$BUILD_DIR/bin/$PROGRAM" ]; then
    exec "$BUILD_DIR/bin/$PROGRAM" "$@"
fi
echo "Built programs in $BUILD_DIR/bin:"
ls -1 "$BUILD_DIR/bin"
