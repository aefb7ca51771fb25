#!/usr/bin/env bash
# What a screen reader finds of the real ruvodavedor window: the program on a
# private Xvfb with openbox, its own session bus and the AT-SPI accessibility
# bus that Orca and other assistive tools read, walked by screen-reader.py.
#
# Usage: screen-reader.sh /path/to/ruvodavedor
# Needs the Debian packages xvfb, openbox, xdotool, xclip, dbus, at-spi2-core
# and python3-pyatspi.
set -euo pipefail

here=$(dirname "$(realpath "$0")")
source "$here/harness.sh"
program_argument "$@"
need_tools Xvfb:xvfb openbox:openbox xdotool:xdotool xclip:xclip dbus-daemon:dbus
# Debian's own Python, which python3-pyatspi installs into, whatever else is on PATH.
python=/usr/bin/python3
if ! "$python" -c 'import pyatspi' 2>/dev/null || [[ ! -x /usr/libexec/at-spi-bus-launcher ]]; then
    echo "missing tools; install with: apt-get install at-spi2-core python3-pyatspi" >&2
    exit 2
fi

private_session
start_xvfb 1024x768
start_openbox

# The session bus starts the accessibility bus on demand, as on a desktop.
dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >"$work/dbus.log" 2>&1 &
started+=($!)
poll 10 grep -q . "$work/bus" || bail "session bus started"
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")

# Qt speaks to the bus only when it believes a screen reader is on.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$app" >"$app_log" 2>&1 &
app_pid=$!
started+=("$app_pid")

"$python" "$here/screen-reader.py" "$app_pid"
