# Sourced by scripts/test and scripts/run: installs what is missing and builds the tree.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
PACKAGES=(cmake ninja-build g++ pkg-config qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite
          libqwt-qt5-dev libboost-dev libmosquitto-dev mosquitto rapidjson-dev)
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

build_tree() {
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja ${CMAKE_EXTRA_ARGS:-}
    cmake --build "$BUILD_DIR" --parallel "$(nproc)"
}

install_missing
build_tree
