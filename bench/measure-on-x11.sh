#!/usr/bin/env bash
# Measures whole spreadsheets going through the real program on real X11: a
# private Xvfb with openbox, the rows served by xclip and pasted with
# xdotool, each step timed until the program's event loop answers again
# (x11_ping), and the program's peak memory. A stock QPlainTextEdit pastes the
# same rows in the same run, as a yardstick. One click is a single sample on a
# shared machine, so the whole sequence runs several times with fresh
# programs and the medians are set against each other.
#
# Usage: measure-on-x11.sh BUILD-DIR [ROWS[,ROWS...] [ROUNDS]]
#        (default 1048576,400000 rows of 5 cells, 3 rounds)
# BUILD-DIR is a build tree with the program and the benchmarks, such as
# build/default after ./scripts/test.sh. Needs xvfb, openbox, xdotool, xclip.
set -euo pipefail

if (($# < 1 || $# > 3)); then
    echo "usage: $0 BUILD-DIR [ROWS[,ROWS...] [ROUNDS]]" >&2
    exit 2
fi
build=$(realpath "$1")
IFS=, read -r -a sizes <<<"${2:-1048576,400000}"
rounds=${3:-3}
app=$build/window/qt/ruvodavedor
stock=$build/bench/stock_plain_text_edit
ping=$build/bench/x11_ping
for program in "$app" "$stock" "$ping"; do
    [[ -x $program ]] || { echo "missing $program; build the tree first" >&2; exit 2; }
done

# The end-to-end tests' private desktop: scratch folder, cleanup, polling.
source "$(dirname "$0")/../tests/e2e/harness.sh"
need_tools Xvfb:xvfb openbox:openbox xdotool:xdotool xclip:xclip xprop:x11-utils
private_session
export QT_QPA_PLATFORM=xcb
start_xvfb 1024x768
start_openbox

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
    awk -v start="$start" -v end="$(now)" 'BEGIN { printf "%.3f", end - start }'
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
# The program keeps answering X11 while its paste waits for the clipboard's
# owner, so the event loop's answer alone does not say that a paste has
# ended. What the rows' xclip has written to the X server does: the paste has
# had its text once that has grown by the rows' size, and the program's
# answer after that comes once it has taken the text in. (xclip's own log
# does not say when it has served a request in parts.)
written_by_server() { awk '/^wchar:/ { print $2 }' "/proc/$server/io"; }
paste_and_wait() {
    local before size deadline=$((SECONDS + 120))
    before=$(written_by_server)
    size=$(stat -c %s "$work/rows")
    paste_into "$@"
    until (($(written_by_server) >= before + size)); do
        ((SECONDS < deadline)) || { echo "xclip did not hand the rows over" >&2; exit 1; }
        sleep 0.005
    done
}

# The rows on the clipboard, served by an xclip of their own; sets server.
# Each program gets a fresh one: the last one's check took the clipboard over.
serve_rows() {
    xclip -quiet -selection clipboard -t UTF8_STRING -i "$work/rows" >/dev/null 2>&1 &
    server=$!
    started+=("$server")
}
# The rows Text2 holds, copied out through the clipboard once the rows' own
# server has gone, so that what is read can only be the program's copy.
rows_in_text2() {
    kill "$server" 2>/dev/null || true
    poll 10 gone "$server" || true
    click 332 152
    xdotool key ctrl+a ctrl+c
    local held=0
    copied() { held=$(xclip -o -selection clipboard 2>/dev/null | wc -l) && ((held > 0)); }
    poll 30 copied || true
    echo "$held"
}
peak_of() { awk '/^VmHWM:/ { print int($2 / 1024) }' "/proc/$1/status"; }

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
row() { # LABEL UNIT VALUES...
    local label=$1 unit=$2
    shift 2
    printf '%-38s %8s %s   (rounds: %s)\n' "$label" "$(median "$@")" "$unit" "$*"
}
ratio() { # LABEL VALUE BASELINE [GOAL]
    awk -v label="$1" -v v="$2" -v b="$3" -v goal="${4:-}" 'BEGIN {
        printf "ratio %-30s = %.2f", label, v / b
        if (goal != "") printf "  (goal <= %s)", goal
        printf "\n" }'
}

measure() { # ROWS
    local rows=$1 server
    # Rows of five numeric cells, as a spreadsheet puts them on the clipboard.
    perl -e 'srand(42); for (1 .. $ARGV[0]) {
                 print join("\t", map { int(rand(10_000_000)) } 1 .. 5), "\r\n" }' "$rows" >"$work/rows"
    local stock_paste=() stock_peak=() paste=() merge=() merge_again=() peak=() retries=0
    for ((round = 1; round <= rounds; round++)); do
        serve_rows
        start_program "$stock"
        stock_paste+=("$(timed "$window" paste_into 60 130)")
        stock_peak+=("$(peak_of "$pid")")
        kill "$pid" "$server"

        serve_rows
        start_program "$app"
        local p m m2 mb held
        p=$(timed "$window" paste_and_wait 84 148)
        sleep 3
        "$ping" "$window" 300
        m=$(timed "$window" click 212 100)
        m2=$(timed "$window" click 212 100)
        mb=$(peak_of "$pid")
        # Both clicks must have merged: the round counts only if Text2
        # holds the rows twice over.
        held=$(rows_in_text2)
        kill "$pid"
        if ((held != 2 * rows)); then
            echo "# round $round: Text2 holds $held rows, not $((2 * rows)) (paste $p s, merges $m s and $m2 s); measured again" >&2
            ((++retries <= rounds)) || { echo "too many rounds measured again" >&2; exit 1; }
            ((round--))
            continue
        fi
        paste+=("$p") merge+=("$m") merge_again+=("$m2") peak+=("$mb")
    done

    local chars s p m m2 mb
    chars=$(wc -m <"$work/rows")
    s=$(median "${stock_paste[@]}") p=$(median "${paste[@]}")
    m=$(median "${merge[@]}") m2=$(median "${merge_again[@]}") mb=$(median "${peak[@]}")
    echo "$rows rows of 5 cells, $chars characters; medians of $rounds rounds"
    row "stock QPlainTextEdit: paste" s "${stock_paste[@]}"
    row "ruvodavedor: paste into Text1" s "${paste[@]}"
    row "ruvodavedor: Merge" s "${merge[@]}"
    row "ruvodavedor: second Merge" s "${merge_again[@]}"
    row "stock QPlainTextEdit: peak memory" MB "${stock_peak[@]}"
    row "ruvodavedor: peak memory" MB "${peak[@]}"
    # The goals are set for a whole sheet and for a smaller one.
    local merge_goal="" again_goal="" memory_goal=""
    case $rows in
    1048576) merge_goal=0.5 again_goal=1.2 memory_goal=450 ;;
    400000) merge_goal=0.6 ;;
    esac
    ratio "paste / stock paste" "$p" "$s" 0.20
    ratio "Merge / paste" "$m" "$p" "$merge_goal"
    ratio "second Merge / first Merge" "$m2" "$m" "$again_goal"
    echo "peak memory of ruvodavedor         = $mb MB${memory_goal:+  (goal <= $memory_goal)}"
    echo
}

for rows in "${sizes[@]}"; do
    measure "$rows"
done
