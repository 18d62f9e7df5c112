#!/usr/bin/env bash
# Fuzzes every picture reader for the given number of seconds (default 60): see fuzz/fuzz.sh.
# Needs clang with its sanitizer runtimes (Debian: apt-get install clang libclang-rt-14-dev).
set -euo pipefail
if ! command -v "${CXX_FUZZ:-clang++}" >/dev/null; then
    echo "fuzz.sh: clang++ is not installed (apt-get install -y clang libclang-rt-14-dev)" >&2
    exit 2
fi
exec "$(dirname "$0")/fuzz/fuzz.sh" "$@"
