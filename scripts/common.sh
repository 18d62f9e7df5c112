#!/usr/bin/env bash
# Shared by run.sh and test.sh: install what is missing, configure and build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

# Seconds apt-get waits for the package lock held by another install (an update running in
# the background, a software centre) before it gives up.
APT_LOCK_WAIT="${APT_LOCK_WAIT:-900}"

# install_missing_packages [LIST]: installs the Debian packages of LIST (one a line, # starts
# a comment; packages.txt by default) that are not installed yet.
install_missing_packages() {
    local list="${1:-$ROOT/packages.txt}"
    local missing=()
    while read -r pkg; do
        pkg="${pkg%%#*}"; pkg="$(echo "$pkg" | xargs)"
        [ -z "$pkg" ] && continue
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done < "$list"
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local SUDO=""
        [ "$(id -u)" -ne 0 ] && SUDO="sudo"
        local wait=(-o "DPkg::Lock::Timeout=$APT_LOCK_WAIT")
        $SUDO apt-get "${wait[@]}" update
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${wait[@]}" install -y "${missing[@]}"
    fi
}

configure_and_build() {
    if [ ! -f "$BUILD_DIR/build.ninja" ]; then
        # Optimised without debug information: the suite builds in a fraction of the time (set
        # CMAKE_BUILD_TYPE=RelWithDebInfo in the build folder to debug).
        cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"
    fi
    cmake --build "$BUILD_DIR" --parallel "$(nproc)"
}
