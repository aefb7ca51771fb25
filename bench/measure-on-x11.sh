#!/usr/bin/env bash
# Measures whole spreadsheets going through the real program on real X11: a
# private Xvfb with openbox, the rows served by xclip and pasted with
# xdotool, each step timed until the program's event loop answers again
# (x11_ping), and the program's peak memory. A stock QPlainTextEdit pastes the
# same rows in the same run, as a yardstick. After the two merges the whole of
# Text2 is copied (Ctrl+A, Ctrl+C) and read back with xclip, and a fresh
# program pastes the bytes read, so that reading the copy is weighed against
# pasting as much; xclip also reads the same bytes from another xclip, the
# speed of such a transfer between two programs. One click is a single sample on a shared machine, so the
# whole sequence runs several times with fresh programs and the medians are
# set against each other.
#
# Last, one row of 20,000,000 characters with no line break is pasted and
# merged against the same cells as rows, with the longest time the window
# went without answering meanwhile.
#
# Usage: measure-on-x11.sh BUILD-DIR [ROWS[,ROWS...] [ROUNDS [LONG-ROW]]]
#        (default 1048576,400000 rows of 5 cells, 3 rounds, a long row of
#        20000000 characters; 0 leaves the long row out)
# BUILD-DIR is a build tree with the program and the benchmarks, such as
# build/default after ./scripts/test.sh. Needs xvfb, openbox, xdotool, xclip.
set -euo pipefail

if (($# < 1 || $# > 4)); then
    echo "usage: $0 BUILD-DIR [ROWS[,ROWS...] [ROUNDS [LONG-ROW]]]" >&2
    exit 2
fi
build=$(realpath "$1")
IFS=, read -r -a sizes <<<"${2:-1048576,400000}"
rounds=${3:-3}
long_row=${4:-20000000}
app=$build/window/qt/ruvodavedor
stock=$build/bench/stock_plain_text_edit
ping=$build/bench/x11_ping
answer_gaps=$build/tests/e2e/answers/x11_answer_gaps
for program in "$app" "$stock" "$ping" "$answer_gaps"; do
    [[ -x $program ]] || { echo "missing $program; build the tree first" >&2; exit 2; }
done

# The end-to-end tests' private desktop: scratch folder, cleanup, polling.
source "$(dirname "$0")/../tests/e2e/harness.sh"
source "$(dirname "$0")/measuring.sh"
need_tools Xvfb:xvfb openbox:openbox xdotool:xdotool xclip:xclip xprop:x11-utils
private_session
export QT_QPA_PLATFORM=xcb
start_xvfb 1024x768
start_openbox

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
    local before deadline=$((SECONDS + 120))
    before=$(written_by_server)
    paste_into "$@"
    until (($(written_by_server) >= before + served_size)); do
        ((SECONDS < deadline)) || { echo "xclip did not hand the rows over" >&2; exit 1; }
        sleep 0.005
    done
}

# FILE on the clipboard, served by an xclip of its own; sets server and
# served_size. Each program gets a fresh one: the last one's copy took the
# clipboard over.
serve() { # FILE
    xclip -quiet -selection clipboard -t UTF8_STRING -i "$1" >/dev/null 2>&1 &
    server=$!
    served_size=$(stat -c %s "$1")
    started+=("$server")
}
# The whole of Text2 copied and read into work/copied; sets copy to: MB of
# peak and current memory before Ctrl+A, seconds from Ctrl+C until the
# program owns the clipboard, MB of current memory then, seconds for xclip
# to read it all, MB of peak and current memory after the read. A holder of
# one byte takes the clipboard first, once the rows' server has gone, and
# ends when the copy takes it, so that what is read can only be the
# program's copy.
copy_text2() {
    kill "$server" 2>/dev/null || true
    poll 10 gone "$server" || true
    printf x | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
    local holder=$! start owned finished before copied
    started+=("$holder")
    holds() { [[ $(xclip -o -selection clipboard 2>/dev/null) == x ]]; }
    poll 10 holds || true
    before="$(memory_of "$pid")"
    click 332 152
    xdotool key ctrl+a
    "$ping" "$window" 300
    start=$(now)
    xdotool key ctrl+c
    until_gone "$holder"
    owned=$(now)
    copied=$(memory_of "$pid")
    # A read that stalls (on a loaded machine Qt once gave up sending the
    # parts) would wait for ever; cut short, the round is measured again.
    timeout 120 xclip -o -selection clipboard -t UTF8_STRING >"$work/copied" 2>/dev/null || true
    finished=$(now)
    copy=$(awk -v start="$start" -v owned="$owned" -v finished="$finished" -v before="$before" -v copied="${copied#* }" \
        -v after="$(memory_of "$pid")" \
        'BEGIN { printf "%s %.3f %.3f %s %s\n", before, owned - start, finished - owned, copied, after }')
}

measure() { # ROWS
    local rows=$1 server served_size
    sheet_rows "$work/rows" "$rows" 10000000
    merged_rows "$work/rows" "$work/merged"
    local held_size=$((2 * $(stat -c %s "$work/merged")))
    local stock_paste=() stock_peak=() paste=() merge=() merge_again=() peak=() retries=0
    local current=() own=() reads=() same_paste=() current_owned=() peak_after=() current_after=()
    local xclip_reads=()
    for ((round = 1; round <= rounds; round++)); do
        serve "$work/rows"
        start_program "$stock"
        stock_paste+=("$(timed "$window" paste_into 60 130)")
        stock_peak+=("$(peak_of "$pid")")
        kill "$pid" "$server"

        serve "$work/rows"
        start_program "$app"
        local p m m2 copy held sp mb mc o r mo ma mca
        p=$(timed "$window" paste_and_wait 84 148)
        sleep 3
        "$ping" "$window" 300
        m=$(timed "$window" click 212 100)
        m2=$(timed "$window" click 212 100)
        copy_text2
        # Gone before another program serves: a request the dying program
        # took in would never be answered.
        kill "$pid"
        poll 10 gone "$pid" || true
        # Both clicks must have merged: the round counts only if Text2
        # holds the rows twice over, and the copy all of it.
        held=$(wc -l <"$work/copied")
        if ((held != 2 * rows)) || (($(stat -c %s "$work/copied") != held_size)); then
            echo "# round $round: Text2 holds $held rows, not $((2 * rows)), and the copy $(stat -c %s "$work/copied") bytes, not $held_size (paste $p s, merges $m s and $m2 s); measured again" >&2
            ((++retries <= rounds)) || { echo "too many rounds measured again" >&2; exit 1; }
            ((round--))
            continue
        fi
        # As many bytes read from another program, then pasted from it into
        # a fresh program.
        serve "$work/copied"
        local xr xr_start
        # Once it holds the clipboard: the program that held it has gone.
        owns() { timeout 2 xclip -o -selection clipboard -t TARGETS >/dev/null 2>&1; }
        poll 10 owns || true
        xr_start=$(now)
        timeout 120 xclip -o -selection clipboard -t UTF8_STRING >"$work/reread" 2>/dev/null || true
        xr=$(awk -v start="$xr_start" -v end="$(now)" 'BEGIN { printf "%.3f", end - start }')
        cmp -s "$work/copied" "$work/reread" || echo "# round $round: xclip read back other bytes from xclip" >&2
        start_program "$app"
        sp=$(timed "$window" paste_and_wait 84 148)
        kill "$pid" "$server"
        paste+=("$p") merge+=("$m") merge_again+=("$m2") same_paste+=("$sp") xclip_reads+=("$xr")
        read -r mb mc o r mo ma mca <<<"$copy"
        peak+=("$mb") current+=("$mc") own+=("$o") reads+=("$r") current_owned+=("$mo") peak_after+=("$ma") current_after+=("$mca")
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
    row "Ctrl+C of Text2 until it owns" s "${own[@]}"
    row "xclip reads it all ($held_size bytes)" s "${reads[@]}"
    row "xclip reads as much from xclip" s "${xclip_reads[@]}"
    row "ruvodavedor: paste of as many bytes" s "${same_paste[@]}"
    row "stock QPlainTextEdit: peak memory" MB "${stock_peak[@]}"
    row "ruvodavedor: peak memory" MB "${peak[@]}"
    row "current memory before Ctrl+A" MB "${current[@]}"
    row "current memory after Ctrl+A, Ctrl+C" MB "${current_owned[@]}"
    row "peak memory after the read" MB "${peak_after[@]}"
    row "current memory after the read" MB "${current_after[@]}"
    # The goals are set for a whole sheet and for a smaller one.
    local merge_goal="" again_goal="" memory_goal=""
    case $rows in
    1048576) merge_goal=0.5 again_goal=1.2 memory_goal=450 ;;
    400000) merge_goal=0.6 ;;
    esac
    ratio "paste / stock paste" "$p" "$s" 0.20
    ratio "Merge / paste" "$m" "$p" "$merge_goal"
    ratio "second Merge / first Merge" "$m2" "$m" "$again_goal"
    ratio "read / paste of the same bytes" "$(median "${reads[@]}")" "$(median "${same_paste[@]}")"
    ratio "read / read from xclip" "$(median "${reads[@]}")" "$(median "${xclip_reads[@]}")"
    echo "peak memory of ruvodavedor         = $mb MB${memory_goal:+  (goal <= $memory_goal)}"
    echo
}

# One row of CHARS characters (cells of ten, no line break) against the same
# cells as rows of twenty: pasted and merged, each timed, and the longest
# time the window went without answering meanwhile (x11_answer_gaps).
measure_long_row() { # CHARS
    local chars=$1 server served_size shape
    # Cells of nine letters and a TAB, or a line break after every 20th.
    cells() { # ROWS-OF-20 -> stdout
        perl -e 'srand(7); my $cells = int($ARGV[0] / 10);
                 for my $n (1 .. $cells) {
                     print join("", map { chr(97 + int(rand(26))) } 1 .. 9);
                     print $n == $cells ? "" : ($ARGV[1] && $n % 20 == 0) ? "\n" : "\t" }' "$chars" "$1"
    }
    cells 0 >"$work/long-row"
    cells 1 >"$work/short-rows"
    declare -A pasted merged unanswered
    for shape in long-row short-rows; do
        serve "$work/$shape"
        start_program "$app"
        # The pings go on in the background; a line on their input asks
        # for the longest wait since the last one.
        mkfifo "$work/gaps.in"
        "$answer_gaps" "$window" <"$work/gaps.in" >"$work/gaps.out" 2>/dev/null &
        local gaps=$!
        started+=("$gaps")
        exec {gaps_in}>"$work/gaps.in"
        pasted[$shape]=$(timed "$window" paste_and_wait 84 148)
        merged[$shape]=$(timed "$window" click 212 100)
        echo >&"$gaps_in"
        exec {gaps_in}>&-
        poll 30 gone "$gaps" || true
        unanswered[$shape]=$(awk '{ print $1 / 1000 }' "$work/gaps.out")
        rm -f "$work/gaps.in"
        kill "$pid" "$server"
    done
    echo "one row of $chars characters against the same cells as rows of 20"
    printf '%-38s %8s s   rows: %s s\n' "paste into Text1" "${pasted[long-row]}" "${pasted[short-rows]}"
    printf '%-38s %8s s   rows: %s s\n' "Merge" "${merged[long-row]}" "${merged[short-rows]}"
    printf '%-38s %8s s   rows: %s s\n' "longest time without answering" \
        "${unanswered[long-row]}" "${unanswered[short-rows]}"
    ratio "long row / rows: paste" "${pasted[long-row]}" "${pasted[short-rows]}" 3
    ratio "long row / rows: Merge" "${merged[long-row]}" "${merged[short-rows]}" 3
    echo
}

for rows in "${sizes[@]}"; do
    measure "$rows"
done
if ((long_row > 0)); then
    measure_long_row "$long_row"
fi
