#!/usr/bin/env bash
# Measures a whole spreadsheet going through the real program on real X11: a
# private Xvfb with openbox, the rows served by xclip and pasted with
# xdotool, each step timed until the program's event loop answers again
# (x11_ping), and the program's peak memory. A stock QPlainTextEdit pastes the
# same rows in the same run, as the yardstick for the ratios.
#
# Usage: measure-on-x11.sh BUILD-DIR [ROWS]   (default 1048576 rows of 5 cells)
# BUILD-DIR is a build tree with the program and the benchmarks, such as
# build/default after ./scripts/test.sh. Needs xvfb, openbox, xdotool, xclip.
set -euo pipefail

if (($# < 1 || $# > 2)); then
    echo "usage: $0 BUILD-DIR [ROWS]" >&2
    exit 2
fi
build=$(realpath "$1")
rows=${2:-1048576}
app=$build/window/qt/ruvodavedor
stock=$build/bench/stock_plain_text_edit
ping=$build/bench/x11_ping
for program in "$app" "$stock" "$ping"; do
    [[ -x $program ]] || { echo "missing $program; build the tree first" >&2; exit 2; }
done

work=$(mktemp -d)
started=()
cleanup() {
    local i
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do
        kill "${started[i]}" 2>/dev/null || true
        wait "${started[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

poll() { # SECONDS COMMAND...
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

export HOME=$work/home XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY SESSION_MANAGER QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_SCALE_FACTOR
export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/no-bus LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb

: >"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp -noreset 3>"$work/display" \
    >/dev/null 2>&1 &
started+=($!)
poll 10 grep -q '^[0-9]' "$work/display"
export DISPLAY=":$(head -n 1 "$work/display")"
openbox --sm-disable >/dev/null 2>&1 &
started+=($!)
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
poll 10 wm_ready

# Rows of five numeric cells, as a spreadsheet puts them on the clipboard.
perl -e 'srand(42); for (1 .. $ARGV[0]) {
             print join("\t", map { int(rand(10_000_000)) } 1 .. 5), "\r\n" }' "$rows" >"$work/rows"
xclip -quiet -selection clipboard -t UTF8_STRING -i "$work/rows" >/dev/null 2>&1 &
started+=($!)

now() { date +%s.%N; }
# Runs an action, then times it until the window's event loop has answered
# twice: once after the action's own events, once more after what they posted
# (the repaint among them).
timed() { # WINDOW ACTION...
    local window=$1 start
    shift
    start=$(now)
    "$@"
    "$ping" "$window" 300 && "$ping" "$window" 300
    awk -v start="$start" -v end="$(now)" 'BEGIN { printf "%.2f", end - start }'
}
start_program() { # PROGRAM -> sets pid, window
    "$1" >/dev/null 2>&1 &
    pid=$!
    started+=("$pid")
    window=
    find() { window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1); [[ -n $window ]]; }
    poll 15 find
    "$ping" "$window" 30
}
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
paste_into() { click "$1" "$2"; xdotool key ctrl+v; }

start_program "$stock"
stock_paste=$(timed "$window" paste_into 60 130)
stock_peak=$(awk '/^VmHWM:/ { print int($2 / 1024) }' "/proc/$pid/status")
kill "$pid"

start_program "$app"
paste=$(timed "$window" paste_into 84 148)
merge=$(timed "$window" click 212 100)
merge_again=$(timed "$window" click 212 100)
peak=$(awk '/^VmHWM:/ { print int($2 / 1024) }' "/proc/$pid/status")

chars=$(wc -m <"$work/rows")
echo "$rows rows of 5 cells, $chars characters"
printf '%-44s %8s s\n' "stock QPlainTextEdit: paste" "$stock_paste" \
    "ruvodavedor: paste into Text1" "$paste" \
    "ruvodavedor: Merge" "$merge" \
    "ruvodavedor: second Merge" "$merge_again"
printf '%-44s %8s MB\n' "stock QPlainTextEdit: peak memory" "$stock_peak" \
    "ruvodavedor: peak memory" "$peak"
awk -v s="$stock_paste" -v p="$paste" -v m="$merge" -v m2="$merge_again" 'BEGIN {
    printf "ratio paste / stock paste          = %.2f  (goal <= 0.20)\n", p / s
    printf "ratio Merge / stock paste          = %.2f  (goal <= 0.20)\n", m / s
    printf "ratio second Merge / first Merge   = %.2f  (goal <= 1.2)\n", m2 / m }'
echo "peak memory of ruvodavedor         = $peak MB  (goal <= 700)"
