#!/usr/bin/env bash
# Runs a Windows program that opens windows under Wine, on an X server of its
# own, and ends the Wine programs it started afterwards.
# Usage: wine-display.sh EMULATOR... -- PROGRAM.exe [ARGUMENTS...]
# where EMULATOR runs a Windows program (wine-emulator.sh PREFIX).
# Needs the Debian package xvfb.
set -euo pipefail

emulator=()
while (($#)) && [[ $1 != -- ]]; do
    emulator+=("$1")
    shift
done
if (($# < 2)) || ((${#emulator[@]} == 0)); then
    echo "usage: $0 EMULATOR... -- PROGRAM.exe [ARGUMENTS...]" >&2
    exit 2
fi
shift
command -v Xvfb >/dev/null || {
    echo "Xvfb not found; install xvfb" >&2
    exit 2
}

work=$(mktemp -d)
xvfb=
stop() {
    local status=$?
    # A wine server tied to this display would outlive it.
    "${emulator[@]}" wineserver -k >/dev/null 2>&1 || true
    "${emulator[@]}" wineserver -w >/dev/null 2>&1 || true
    if [[ -n $xvfb ]]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$work"
    exit "$status"
}
trap stop EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp -noreset \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in {1..100}; do
    grep -q '^[0-9]' "$work/display" && break
    sleep 0.1
done
grep -q '^[0-9]' "$work/display" || {
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
}
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY

"${emulator[@]}" wineserver -k >/dev/null 2>&1 || true
"${emulator[@]}" wineserver -w >/dev/null 2>&1 || true
"${emulator[@]}" "$@"
