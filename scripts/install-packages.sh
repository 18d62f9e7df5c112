#!/usr/bin/env bash
# Installs the Debian packages of the given lists that are missing (packages.txt when none is
# given), waiting for the package lock of another install. Example, the benchmarks' reference
# tools: scripts/install-packages.sh bench/packages.txt
set -euo pipefail
source "$(dirname "$0")/common.sh"
if [ $# -eq 0 ]; then
    install_missing_packages
fi
for list in "$@"; do
    install_missing_packages "$list"
done
