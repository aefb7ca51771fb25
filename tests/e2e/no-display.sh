#!/usr/bin/env bash
# Starts the real program where there is no display to show it on and checks
# it says so in its own words and exits with a failure status, instead of
# Qt's platform plugin abort (status 134 and a page about plugins).
#
# Usage: no-display.sh /path/to/ruvodavedor
set -euo pipefail

source "$(dirname "$0")/harness.sh"
program_argument "$@"
need_tools python3:python3

private_session
# A socket file nobody listens on: what a compositor that crashed leaves.
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' \
    "$XDG_RUNTIME_DIR/wayland-crashed"
touch "$XDG_RUNTIME_DIR/not-a-socket"

# What WAYLAND_DISPLAY holds | why nothing can answer
cases=(
    "|unset"
    "wayland-nowhere|names no socket"
    "wayland-crashed|names a socket nobody listens on"
    "not-a-socket|names a plain file"
    "$work/elsewhere/wayland-0|is a path to nothing"
)
for row in "${cases[@]}"; do
    IFS='|' read -r value why <<<"$row"
    status=0
    env ${value:+WAYLAND_DISPLAY="$value"} timeout 20 "$app" >"$work/out" 2>&1 || status=$?
    if ((status != 0 && status != 124 && status < 128)) &&
        grep -q '^ruvodavedor: no graphical display found' "$work/out" &&
        ! grep -qi 'plugin' "$work/out"; then
        ok "no DISPLAY, WAYLAND_DISPLAY $why: a plain message and status $status"
    else
        not_ok "no DISPLAY, WAYLAND_DISPLAY $why: a plain message and a failure status"
        echo "# status $status, output:"
        note <"$work/out"
    fi
done

finish
