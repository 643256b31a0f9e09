#!/usr/bin/env bash
# Runs a test on a desktop of its own: an X server (Xvfb) of the given size with a window manager
# (openbox), so that windows get a real frame. Usage: desktop.sh WIDTHxHEIGHT COMMAND [ARGS...]
# Exits 77 (a skip for CTest) when the machine has no Xvfb or openbox; each run takes a display
# number of its own (Xvfb -displayfd) and ends both servers when the command ends.
set -u
size=$1
shift
for tool in Xvfb openbox xprop; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: no $tool on this machine (Debian packages xvfb, openbox, x11-utils): the desktop test needs a real X server"
        exit 77
    fi
done

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
display=""
for _ in $(seq 300); do
    display=$(head -n1 "$work/display" 2>/dev/null)
    [ -n "$display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$display" ]; then
    echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1
fi
export DISPLAY=":$display"

# openbox with its default theme, away from any configuration of the user.
HOME="$work" XDG_CONFIG_HOME="$work/config" openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    kill -0 "$wm_pid" 2>/dev/null || break
    sleep 0.1
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
    echo "FAIL: openbox did not start"; cat "$work/openbox.log"; exit 1
fi

mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=xcb
export QEM_DESKTOP_SIZE="$size"
# Under LeakSanitizer: the X platform's leaks are suppressed by library name (lsan.supp), which only
# the slow unwinder reaches through the plugins unloaded before the report.
[ -n "${LSAN_OPTIONS:-}" ] && export LSAN_OPTIONS="$LSAN_OPTIONS:fast_unwind_on_malloc=0"
"$@"
