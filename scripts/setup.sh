# Sourced by scripts/test and scripts/run: installs what is missing and builds the tree (unless
# SETUP_NO_BUILD=1: the caller builds what it needs with build_tree TARGET...).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
PACKAGES=(cmake ninja-build g++ pkg-config qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite
          libqwt-qt5-dev libboost-dev libmosquitto-dev mosquitto rapidjson-dev libzstd-dev zlib1g-dev libxcb1-dev
          xvfb openbox x11-utils)
# xvfb, openbox and x11-utils: the window tests on a desktop of their own (tests/support/desktop.sh).
# A caller may need more (the sanitizer build needs Clang) and pass more to CMake.
PACKAGES+=(${EXTRA_PACKAGES:-})

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    echo "Installing: ${missing[*]}"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
}

# CMake runs once (or again for extra arguments); after that Ninja re-runs it only when a CMake
# file changed.
configure_tree() {
    if [ ! -f "$BUILD_DIR/build.ninja" ] || [ -n "${CMAKE_EXTRA_ARGS:-}" ]; then
        cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja ${CMAKE_EXTRA_ARGS:-}
    fi
}

# Builds the given targets, or everything without any.
build_tree() {
    configure_tree
    if [ $# -gt 0 ]; then
        cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target "$@"
    else
        cmake --build "$BUILD_DIR" --parallel "$(nproc)"
    fi
}

install_missing
[ "${SETUP_NO_BUILD:-0}" = 1 ] || build_tree
