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

# One build of a tree at a time: a script holds the tree's lock file alone while it builds, and
# shares it while it uses what was built (scripts/test's tests, scripts/run's start), so no build
# relinks a library or program under them. A second one waits, saying so. The lock is held by this
# shell only: what the build or the tests start does not inherit it.
BUILD_LOCK=$BUILD_DIR/.build-lock
BUILD_LOCK_FD=

open_lock() {
    if [ -z "$BUILD_LOCK_FD" ]; then
        mkdir -p "$BUILD_DIR"
        exec {BUILD_LOCK_FD}>>"$BUILD_LOCK"
    fi
}

# lock_tree -x (to build) or -s (to use the build): takes the lock, waiting for it when needed.
lock_tree() {
    open_lock
    flock -n "$1" "$BUILD_LOCK_FD" && return 0
    echo "Another build or test run of this tree holds $BUILD_LOCK: waiting for it to finish..." >&2
    flock "$1" "$BUILD_LOCK_FD"
    echo "... $BUILD_LOCK is free: going on." >&2
}

unlock_tree() {
    if [ -n "$BUILD_LOCK_FD" ]; then
        exec {BUILD_LOCK_FD}>&-
        BUILD_LOCK_FD=
    fi
}

# CMake runs once (or again for extra arguments); after that Ninja re-runs it only when a CMake
# file changed.
configure_tree() {
    if [ ! -f "$BUILD_DIR/build.ninja" ] || [ -n "${CMAKE_EXTRA_ARGS:-}" ]; then
        cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja ${CMAKE_EXTRA_ARGS:-} {BUILD_LOCK_FD}>&-
    fi
}

# Builds the given targets, or everything without any, alone in the tree; returns holding the
# lock shared, so nothing relinks what was built while the caller uses it. BUILD_WAIT_SECONDS: how
# long it waited for another build or test run of the tree; BUILD_SECONDS: the build's own time.
BUILD_WAIT_SECONDS=0
BUILD_SECONDS=0
seconds_since() {
    awk -v from="$1" -v to="$EPOCHREALTIME" 'BEGIN { printf "%.0f", to - from }'
}
build_tree() {
    local asked=$EPOCHREALTIME
    lock_tree -x
    BUILD_WAIT_SECONDS=$(seconds_since "$asked")
    local started=$EPOCHREALTIME
    local status=0
    configure_tree || status=$?
    if [ $status -eq 0 ] && [ $# -gt 0 ]; then
        cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target "$@" {BUILD_LOCK_FD}>&- || status=$?
    elif [ $status -eq 0 ]; then
        cmake --build "$BUILD_DIR" --parallel "$(nproc)" {BUILD_LOCK_FD}>&- || status=$?
    fi
    BUILD_SECONDS=$(seconds_since "$started")
    flock -s "$BUILD_LOCK_FD"
    return $status
}

install_missing
[ "${SETUP_NO_BUILD:-0}" = 1 ] || build_tree
