#!/usr/bin/env bash
# Measures copying a whole merged spreadsheet out of the real program natively
# on Wayland, under a headless sway driven as the end-to-end tests drive it
# (their virtual pointer, wtype): the rows pasted from the tests' clipboard
# owner and merged twice (each merge timed until a copy pressed after it takes
# the clipboard), then the whole of Text2 copied (Ctrl+A, Ctrl+C) and
# read with wl-paste; a fresh program then pastes the bytes read, so that
# reading the copy is weighed against pasting as much. Wayland has no way to
# ask a program whether its event loop is back, so a paste is timed until a
# Ctrl+C pressed after it takes the clipboard from the owner. One sample is a single one on a shared machine, so each
# round has fresh programs and the medians are set against each other.
#
# Usage: measure-on-sway.sh BUILD-DIR [ROWS[,ROWS...] [ROUNDS]]
#        (default 1048576 rows of 5 cells, 3 rounds)
# BUILD-DIR is a build tree with the program and the end-to-end tests'
# helpers, such as build/default after ./scripts/test.sh. Needs sway, wtype,
# wl-clipboard and jq.
set -euo pipefail

if (($# < 1 || $# > 3)); then
    echo "usage: $0 BUILD-DIR [ROWS[,ROWS...] [ROUNDS]]" >&2
    exit 2
fi
build=$(realpath "$1")
IFS=, read -r -a sizes <<<"${2:-1048576}"
rounds=${3:-3}
app=$build/window/qt/ruvodavedor
pointer=$build/tests/e2e/pointer/virtual_pointer
owner=$build/tests/e2e/clipboard-owner/wayland_clipboard_owner
for program in "$app" "$pointer" "$owner"; do
    [[ -x $program ]] || { echo "missing $program; build the tree first" >&2; exit 2; }
done

source "$(dirname "$0")/../tests/e2e/harness.sh"
source "$(dirname "$0")/measuring.sh"
need_tools sway:sway swaymsg:sway wtype:wtype wl-copy:wl-clipboard wl-paste:wl-clipboard jq:jq
readonly APP_ID=io.github.ruvodavedor.ruvodavedor
readonly TEXT1_CENTRE=(84 148) TEXT2_CENTRE=(332 152) MERGE_CENTRE=(212 100)
private_session
test_user
start_sway "$pointer" 1024 768

start_program() { # sets pid
    "$app" >"$app_log" 2>&1 &
    pid=$!
    started+=("$pid")
    shown() { [[ -n $(view) ]]; }
    poll 15 shown || { echo "the program showed no window" >&2; exit 1; }
}
# FILE pasted into Text1 from the tests' owner, timed until a Ctrl+C takes
# the clipboard from the owner; sets pasted (seconds). Keys pressed while the
# paste waits are lost once its "Pasting" dialog shows, so the copy is
# pressed again, every 0.2 s once the owner has sent it all: the figure may
# be up to that much too long.
timed_paste() { # FILE
    serve_with_owner "$owner" "$1"
    mouse click $(client_at "${TEXT1_CENTRE[@]}")
    local start
    start=$(now)
    keys -M ctrl a v -m ctrl
    poll 120 owner_said sent || bail "the owner sent all of $1"
    until gone "$owner_pid"; do
        alive "$pid" || bail "the program is still running after a paste of $1"
        keys -M ctrl a c -m ctrl
        sleep 0.2
    done
    pasted=$(since "$start")
}
# One byte on the clipboard, held by a wl-copy of its own; sets holder.
hold_one_byte() {
    printf x | wl-copy --foreground 2>/dev/null &
    holder=$!
    started+=("$holder")
    holds() { [[ $(wl-paste --no-newline 2>/dev/null) == x ]]; }
    poll 10 holds || true
}
# Merge clicked, timed until a copy of one character of Text1, pressed right
# after it, takes the clipboard: input waits for the merge, so that is the
# merge and a moment more; sets merged (seconds).
timed_merge() {
    local holder start
    hold_one_byte
    start=$(now)
    mouse click $(client_at "${MERGE_CENTRE[@]}")
    mouse click $(client_at "${TEXT1_CENTRE[@]}")
    keys -M shift -k Right -m shift -M ctrl -k c -m ctrl
    until_gone "$holder"
    merged=$(since "$start")
}
# The whole of Text2 copied and read into work/copied; sets copy to: MB of
# peak and current memory before Ctrl+A, seconds from Ctrl+C until the
# program owns the clipboard, MB of current memory then, seconds for wl-paste
# to read it all, MB of peak and current memory after the read. A holder of
# one byte takes the clipboard first and
# ends when the copy takes it, so that what is read can only be the
# program's copy.
copy_text2() {
    local holder before start own reading copied
    hold_one_byte
    before=$(memory_of "$pid")
    mouse click $(client_at "${TEXT2_CENTRE[@]}")
    keys -M ctrl a -m ctrl
    sleep 0.5 # the selection made, before the copy is timed
    start=$(now)
    keys -M ctrl c -m ctrl
    until_gone "$holder"
    own=$(since "$start")
    copied=$(memory_of "$pid")
    start=$(now)
    wl-paste --no-newline --type 'text/plain;charset=utf-8' >"$work/copied" 2>/dev/null || true
    reading=$(since "$start")
    copy="$before $own $reading ${copied#* } $(memory_of "$pid")"
}

measure() { # ROWS
    local rows=$1 held_size pasted copy
    sheet_rows "$work/rows" "$rows" 10000000
    merged_rows "$work/rows" "$work/merged"
    held_size=$((2 * $(stat -c %s "$work/merged")))
    local paste=() merge=() merge_again=() same_paste=() current_owned=() own=() reads=() peak=()
    local current=() peak_after=() current_after=() retries=0 held p m m2 merged mb mc o r mo ma mca
    for ((round = 1; round <= rounds; round++)); do
        start_program
        timed_paste "$work/rows"
        p=$pasted
        timed_merge
        m=$merged
        timed_merge
        m2=$merged
        copy_text2
        kill "$pid"
        # The round counts only if both clicks merged and the copy holds all of Text2.
        held=$(wc -l <"$work/copied")
        if ((held != 2 * rows)) || (($(stat -c %s "$work/copied") != held_size)); then
            echo "# round $round: the copy holds $held rows, not $((2 * rows)), in $(stat -c %s "$work/copied") bytes, not $held_size; measured again" >&2
            ((++retries <= rounds)) || { echo "too many rounds measured again" >&2; exit 1; }
            ((round--))
            continue
        fi
        start_program
        timed_paste "$work/copied"
        kill "$pid"
        paste+=("$p") merge+=("$m") merge_again+=("$m2") same_paste+=("$pasted")
        read -r mb mc o r mo ma mca <<<"$copy"
        peak+=("$mb") current+=("$mc") own+=("$o") reads+=("$r") current_owned+=("$mo") peak_after+=("$ma") current_after+=("$mca")
    done

    echo "$rows rows of 5 cells, $(stat -c %s "$work/rows") bytes; medians of $rounds rounds"
    row "paste into Text1 (then Ctrl+C owns)" s "${paste[@]}"
    row "Merge (then a copy owns)" s "${merge[@]}"
    row "second Merge (then a copy owns)" s "${merge_again[@]}"
    row "Ctrl+C of Text2 until it owns" s "${own[@]}"
    row "wl-paste reads it all ($held_size bytes)" s "${reads[@]}"
    row "paste of as many bytes (then Ctrl+C)" s "${same_paste[@]}"
    row "peak memory before Ctrl+A" MB "${peak[@]}"
    row "current memory before Ctrl+A" MB "${current[@]}"
    row "current memory after Ctrl+A, Ctrl+C" MB "${current_owned[@]}"
    row "peak memory after the read" MB "${peak_after[@]}"
    row "current memory after the read" MB "${current_after[@]}"
    ratio "Merge / paste" "$(median "${merge[@]}")" "$(median "${paste[@]}")"
    ratio "read / paste of the same bytes" "$(median "${reads[@]}")" "$(median "${same_paste[@]}")"
    echo
}

for rows in "${sizes[@]}"; do
    measure "$rows"
done
