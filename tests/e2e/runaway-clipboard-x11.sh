#!/usr/bin/env bash
# Pastes from a clipboard owner that never stops sending, on X11: a private
# Xvfb with openbox and an owner of the test's own that sends its text again
# and again in parts (INCR) for as long as anyone reads. Cancel and Escape
# must end such a paste with both boxes as they were and the memory it took
# given back; under an address-space limit it must end in a message, and a
# later paste must still work. What a message says is read as a screen
# reader reads it. Throughout, x11_answer_gaps pings the window
# and the longest wait for an answer is noted: the window may be slow, never
# silent for ten seconds on end.
#
# Usage: runaway-clipboard-x11.sh /path/to/ruvodavedor /path/to/x11_clipboard_owner \
#            /path/to/x11_answer_gaps
# Needs the Debian packages xvfb, openbox, xdotool, xclip, dbus, at-spi2-core,
# python3-pyatspi and util-linux (prlimit).
set -euo pipefail

if (($# != 3)) || [[ ! -x $1 || ! -x $2 || ! -x $3 ]]; then
    echo "usage: $0 /path/to/ruvodavedor /path/to/x11_clipboard_owner /path/to/x11_answer_gaps" >&2
    exit 2
fi
app=$(realpath "$1") owner=$(realpath "$2") answer_gaps=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
source "$here/harness.sh"
need_tools Xvfb:xvfb openbox:openbox xdotool:xdotool xclip:xclip prlimit:util-linux \
    dbus-daemon:dbus
# Debian's own Python, which python3-pyatspi installs into.
python=/usr/bin/python3
if ! "$python" -c 'import pyatspi' 2>/dev/null || [[ ! -x /usr/libexec/at-spi-bus-launcher ]]; then
    echo "missing tools; install with: apt-get install at-spi2-core python3-pyatspi" >&2
    exit 2
fi

readonly TITLE="KAVRO MERGER"
readonly TEXT1_CENTRE=(84 148) TEXT2_CENTRE=(332 152) MERGE_CENTRE=(212 100)
# What a paste must have taken in before it is stopped, and how far the
# program's memory may then stay above where it was (kB, as /proc says).
readonly RUNAWAY_BYTES=$((300 * 1024 * 1024)) MEMORY_SLACK_KB=$((100 * 1024))
# An address space the program starts in with room to spare, and that a
# runaway paste fills within a second or two.
readonly ADDRESS_SPACE=1610612736
# AddressSanitizer's realloc copies the whole text each time it grows, where
# the C library's moves its pages: a growing paste then holds the window for
# seconds at a time on a busy machine, and only a longer silence is a hang.
# (Read whole: grep -q would leave nm writing to a closed pipe, a failure
# under pipefail.)
sanitized=false
if [[ $(nm -D "$app" 2>/dev/null) == *" __asan_init"* ]]; then
    sanitized=true
fi
readonly HANG_MS=$($sanitized && echo 30000 || echo 10000)

private_session
# The Qt platform the program and the tests' own copies agree on.
export QT_QPA_PLATFORM=xcb
# AddressSanitizer holds freed memory back for a while (256 MB by default),
# which would look like the program's own.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16
start_xvfb 1024x768
start_openbox '<keybind key="A-F4"><action name="Close"/></keybind>'
# A session bus, which starts the accessibility bus on demand, as on a desktop.
dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >"$work/dbus.log" 2>&1 &
started+=($!)
poll 10 test -s "$work/bus" || bail "session bus started"
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")

windows_named() { xdotool search --all --onlyvisible --pid "$app_pid" --name "^$1\$" 2>/dev/null || true; }
focused_on() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; }
waiting_dialog_gone() { [[ -z $(windows_named Pasting) ]]; }
waiting_dialog_focused() {
    local dialog
    dialog=$(windows_named Pasting | head -n 1)
    [[ -n $dialog ]] && focused_on "$dialog"
}
message_shown() { # and has the keyboard focus
    local focus
    focus=$(xdotool getwindowfocus 2>/dev/null) || return 1
    (($(windows_named "$TITLE" | wc -l) == 2)) && waiting_dialog_gone && [[ $focus != "$win" ]] &&
        windows_named "$TITLE" | grep -qx "$focus"
}
just_the_window() { (($(windows_named "$TITLE" | wc -l) == 1)) && waiting_dialog_gone; }
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

# The clipboard as it is now, into OUT once it no longer holds what PREVIOUS
# does; the tests' owner has gone by then, so no read can go on for ever.
clipboard_after() { # PREVIOUS OUT
    local deadline=$((SECONDS + 10))
    until timeout 20 xclip -o -selection clipboard -t UTF8_STRING >"$2" 2>/dev/null &&
        ! cmp -s "$1" "$2"; do
        if ((SECONDS >= deadline)); then
            echo "# the clipboard did not change after the copy"
            return 0
        fi
        sleep 0.1
    done
}
copy_box() { # CENTRE-X CENTRE-Y PREVIOUS OUT: the box's whole text, copied out
    click "$win" "$1" "$2"
    xdotool key ctrl+a ctrl+c
    clipboard_after "$3" "$4"
}
expect_boxes_kept() { # WHAT
    copy_box "${TEXT1_CENTRE[@]}" /dev/null "$work/text1"
    expect_same_text "$1: Text1 keeps what it held" "$work/text1-before" "$work/text1"
    copy_box "${TEXT2_CENTRE[@]}" "$work/text1" "$work/text2"
    expect_same_text "$1: Text2 keeps what it held" "$work/text2-before" "$work/text2"
}
# Pastes FILE, served by xclip until the program's own copy takes over, into Text1.
paste_served() { # FILE
    xclip -quiet -selection clipboard -t UTF8_STRING -i "$1" >/dev/null 2>&1 &
    started+=($!)
    served() { timeout 5 xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null | cmp -s - "$1"; }
    poll 5 served "$1" || echo "# $1 never showed up on the clipboard"
    click "$win" "${TEXT1_CENTRE[@]}"
    xdotool key ctrl+a ctrl+v
}

# Starts the program (after PREFIX, if any), puts the same text in both
# boxes, and starts pinging its window.
start_program() { # [PREFIX...]
    # Qt speaks to the accessibility bus only when it believes a screen reader is on.
    "$@" env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$app" >"$app_log" 2>&1 &
    app_pid=$!
    started+=("$app_pid")
    find_window() {
        alive "$app_pid" || bail "program kept running after start"
        win=$(windows_named "$TITLE" | head -n 1)
        [[ -n $win ]]
    }
    win=
    poll 15 find_window || bail "program showed a window"
    poll 5 focused_on "$win" || echo "# the window never received keyboard focus"
    paste_served "$work/before"
    click "$win" "${MERGE_CENTRE[@]}"
    copy_box "${TEXT2_CENTRE[@]}" "$work/before" "$work/text2"
    cmp -s "$work/text2-before" "$work/text2" || bail "Text2 holds the merged rows to start with"
    # Through named pipes, made afresh for each program.
    local pipe=$work/gaps-$app_pid
    mkfifo "$pipe.in" "$pipe.out"
    "$answer_gaps" "$win" <"$pipe.in" >"$pipe.out" 2>"$work/gaps.log" &
    gaps_pid=$!
    started+=("$gaps_pid")
    exec {gaps_in}>"$pipe.in" {gaps_out}<"$pipe.out"
}
# Sets longest: the longest wait for the window's answer since the last call, in ms.
longest_unanswered() {
    # Written to only while it reads, or the write would end this test.
    alive "$gaps_pid" || bail "x11_answer_gaps kept running ($(cat "$work/gaps.log"))"
    echo >&"$gaps_in"
    read -r -t 40 longest _ <&"$gaps_out" || bail "x11_answer_gaps answered ($(cat "$work/gaps.log"))"
}
expect_answers() { # WHAT
    longest_unanswered
    echo "# $1: the window went at most $longest ms without answering"
    check "$1: the window kept answering (never $((HANG_MS / 1000)) s without)" \
        test "$longest" -lt "$HANG_MS"
}
stop_program() {
    exec {gaps_in}>&- {gaps_out}<&-
    xdotool key alt+F4
    expect_clean_exit "closing the window ends the program" "$app_pid"
}
resident_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$app_pid/status"; }

# The test's owner, sending FILE again and again once asked (see OwnerPlan.h).
own_endlessly() {
    : >"$work/owner.out"
    "$owner" "$work/rows" 0 0 0 endless >"$work/owner.out" 2>>"$work/owner.log" &
    owner_pid=$!
    started+=("$owner_pid")
    owner_said() { grep -q "^$1" "$work/owner.out"; }
    poll 10 owner_said ready || bail "the test's owner took the clipboard ($(
        alive "$owner_pid" && echo running || echo gone), said: $(tr '\n' ' ' <"$work/owner.out" && tail -n 5 "$work/owner.log"))"
}
owner_wrote() { awk '/^wchar:/ { print $2 }' "/proc/$owner_pid/io" 2>/dev/null || echo 0; }
# Ends the owner, which would otherwise serve whatever next reads the clipboard.
disown_clipboard() {
    kill "$owner_pid" 2>/dev/null || true
    poll 10 gone "$owner_pid" || echo "# the test's owner would not end"
    wait "$owner_pid" 2>/dev/null || true
}

printf 'kept\tin Text1\r\n' >"$work/before"
printf 'kept\tin Text1\n' >"$work/text1-before"
printf 'keptin Text1\n' >"$work/text2-before"
# Rows as a spreadsheet offers them, 4 MB of them, sent again and again.
perl -e 'srand(42); for (1 .. 65536) {
             print join("\t", map { int(rand(160)) } 1 .. 12), "\r\n" }' >"$work/rows"

# --- stopped by the user ----------------------------------------------------------

start_program
longest_unanswered
for how in "Escape" "a click on Cancel"; do
    what="a runaway paste ended by $how"
    resident_before=$(resident_kb)
    own_endlessly
    click "$win" "${TEXT1_CENTRE[@]}"
    xdotool key ctrl+a ctrl+v
    poll 30 waiting_dialog_focused || bail "$what: the \"Pasting\" dialog showed, with the focus"
    arrived() { (($(owner_wrote) >= RUNAWAY_BYTES)); }
    poll 120 arrived || bail "$what: $((RUNAWAY_BYTES >> 20)) MB arrived ($(owner_wrote) bytes)"
    resident_at_cancel=$(resident_kb)
    dialog=$(windows_named Pasting | head -n 1)
    if [[ $how == Escape ]]; then
        xdotool key Escape
    else
        # The button sits in the dialog's bottom right corner, as the style
        # lays it out at this size.
        eval "$(xdotool getwindowgeometry --shell "$dialog")"
        click "$dialog" $((WIDTH - 50)) $((HEIGHT - 22))
    fi
    check "$what: the paste ends" poll 30 waiting_dialog_gone
    check "$what: the program stops reading" poll 30 owner_said stopped
    expect_running "$app_pid" "after $what"
    back() { (($(resident_kb) <= resident_before + MEMORY_SLACK_KB)); }
    poll 10 back || true
    echo "# $what: $(($(owner_wrote) >> 20)) MB sent; resident $((resident_before >> 10)) MB" \
        "before, $((resident_at_cancel >> 10)) MB at the cancel, $(($(resident_kb) >> 10)) MB after"
    check "$what: the memory it took is given back" back
    expect_answers "$what"
    check "$what: no message" just_the_window
    disown_clipboard
    expect_boxes_kept "$what"
done
stop_program

# --- more than memory holds ----------------------------------------------------------

if $sanitized; then
    # AddressSanitizer maps terabytes of shadow memory before main.
    ok "a runaway paste under an address-space limit # SKIP AddressSanitizer maps more than any such limit allows"
else
    what="a runaway paste under a $((ADDRESS_SPACE >> 20)) MB address space"
    start_program prlimit --as="$ADDRESS_SPACE" --
    longest_unanswered
    own_endlessly
    click "$win" "${TEXT1_CENTRE[@]}"
    started_at=$(date +%s%N)
    xdotool key ctrl+a ctrl+v
    if poll 120 message_shown; then
        echo "# $what: the message came after $((($(date +%s%N) - started_at) / 1000000)) ms," \
            "$(($(owner_wrote) >> 20)) MB sent"
        # Its text, as a screen reader finds it.
        says_memory() {
            "$python" "$here/atspi-labels.py" "$app_pid" >"$work/message" 2>>"$work/labels.log" &&
                grep -q memory "$work/message"
        }
        if poll 20 says_memory; then
            ok "$what: a message says it is about memory"
        else
            not_ok "$what: a message says it is about memory"
            note <"$work/message"
        fi
        xdotool key Return
        poll 5 just_the_window || echo "# the message stayed open"
    else
        not_ok "$what: a message says it is about memory"
        echo "# windows: $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null |
            xargs -r -n 1 xdotool getwindowname | paste -sd ,); $(($(owner_wrote) >> 20)) MB sent"
    fi
    expect_running "$app_pid" "after $what"
    expect_answers "$what"
    disown_clipboard
    expect_boxes_kept "$what"

    printf 'later\trows\r\n' >"$work/later"
    paste_served "$work/later"
    click "$win" "${MERGE_CENTRE[@]}"
    printf 'keptin Text1\nlaterrows\n' >"$work/text2-later"
    copy_box "${TEXT2_CENTRE[@]}" "$work/later" "$work/text2"
    expect_same_text "after $what: a later paste and merge work" "$work/text2-later" "$work/text2"
    stop_program
fi

finish
