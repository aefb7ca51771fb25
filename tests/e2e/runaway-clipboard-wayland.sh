#!/usr/bin/env bash
# Pastes from a clipboard owner that never stops sending, natively on
# Wayland under a headless sway: an owner of the test's own that writes its
# text into the pipe again and again for as long as anyone reads. Cancel and
# Escape must end such a paste with both boxes as they were and the memory it
# took given back; under an address-space limit it must end in a message, and
# a later paste must still work. What a message says is read as a screen
# reader reads it. Throughout, atspi-answer-gaps.py puts
# questions to the program over the accessibility bus and the longest wait
# for an answer is noted: the program may be slow, never silent for ten
# seconds on end.
#
# Usage: runaway-clipboard-wayland.sh /path/to/ruvodavedor /path/to/virtual_pointer \
#            /path/to/wayland_clipboard_owner
# Needs the Debian packages sway, wtype, wl-clipboard, jq, dbus, at-spi2-core,
# python3-dbus, python3-gi, python3-pyatspi and util-linux (prlimit).
set -euo pipefail

if (($# != 3)) || [[ ! -x $1 || ! -x $2 || ! -x $3 ]]; then
    echo "usage: $0 /path/to/ruvodavedor /path/to/virtual_pointer /path/to/wayland_clipboard_owner" >&2
    exit 2
fi
app=$(realpath "$1") pointer=$(realpath "$2") owner=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
source "$here/harness.sh"
need_tools sway:sway swaymsg:sway wtype:wtype wl-copy:wl-clipboard wl-paste:wl-clipboard jq:jq \
    dbus-daemon:dbus prlimit:util-linux
# Debian's own Python, which python3-dbus and python3-gi install into.
python=/usr/bin/python3
if ! "$python" -c 'import dbus, gi, pyatspi' 2>/dev/null || [[ ! -x /usr/libexec/at-spi-bus-launcher ]]; then
    echo "missing tools; install with: apt-get install at-spi2-core python3-dbus python3-gi python3-pyatspi" >&2
    exit 2
fi

readonly TITLE="KAVRO MERGER" APP_ID=io.github.ruvodavedor.ruvodavedor
readonly TEXT1_CENTRE=(84 148) TEXT2_CENTRE=(332 152) MERGE_CENTRE=(212 100)
readonly SCREEN_WIDTH=1024 SCREEN_HEIGHT=768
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
wayland_leaks_are_qts
# AddressSanitizer holds freed memory back for a while (256 MB by default),
# which would look like the program's own.
export ASAN_OPTIONS=$ASAN_OPTIONS:quarantine_size_mb=16
test_user
start_sway "$pointer" "$SCREEN_WIDTH" "$SCREEN_HEIGHT"
# wtype's keyboard, kept plugged in for the whole test, joins the seat a
# moment after sway is up, later still on a busy machine. Until it has, each
# wtype is the seat's only keyboard, and the program may miss the first key
# sent through it: Ctrl+C among them, and a box's text would never be copied.
keyboard_plugged() { swaymsg -t get_inputs | jq -e 'any(.[]; .type == "keyboard")' >/dev/null; }
poll 20 keyboard_plugged || bail "wtype's keyboard joined sway's seat"
# A session bus, which starts the accessibility bus on demand, as on a desktop.
dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >"$work/dbus.log" 2>&1 &
started+=($!)
poll 10 test -s "$work/bus" || bail "session bus started"
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")

# The program's windows in sway's tree, as JSON lines: the main window, and
# the dialogs it opens, all under the program's application id.
views() {
    swaymsg -t get_tree | jq -c --arg id "$APP_ID" \
        '.. | objects | select(.app_id? == $id) | {name, rect, window_rect, deco_rect, focused}'
}
view_named() { views | jq -sc --arg name "$1" '[.[] | select(.name == $name)] | first // empty'; }
count_views() { views | jq -s --arg name "$1" '[.[] | select(.name == $name)] | length'; }
at() { # VIEW X Y, of the view's client area -> screen pixels
    jq -r --argjson x "$2" --argjson y "$3" \
        '"\(.rect.x + .window_rect.x + $x) \(.rect.y + .window_rect.y + $y)"' <<<"$1"
}
client_at() { at "$main" "$@"; }
waiting_dialog_gone() { (($(count_views Pasting) == 0)); }
waiting_dialog_focused() { [[ $(view_named Pasting | jq -r .focused) == true ]]; }
message_shown() { # and has the keyboard focus
    (($(count_views "$TITLE") == 2)) && waiting_dialog_gone &&
        views | jq -se --arg title "$TITLE" 'any(.[]; .name == $title and .focused)' >/dev/null &&
        [[ $(view_named "$TITLE" | jq -r .focused) == false ]]
}
just_the_window() { (($(views | wc -l) == 1)); }

copy_box() { # CENTRE-X CENTRE-Y PREVIOUS OUT: the box's whole text, copied out
    mouse click $(client_at "$1" "$2")
    keys -M ctrl a c -m ctrl
    wayland_clipboard_after "$3" "$4"
}
expect_boxes_kept() { # WHAT
    copy_box "${TEXT1_CENTRE[@]}" /dev/null "$work/text1"
    expect_same_text "$1: Text1 keeps what it held" "$work/text1-before" "$work/text1"
    copy_box "${TEXT2_CENTRE[@]}" "$work/text1" "$work/text2"
    expect_same_text "$1: Text2 keeps what it held" "$work/text2-before" "$work/text2"
}

# Starts the program (after PREFIX, if any), puts the same text in both
# boxes, and starts putting questions to it.
start_program() { # [PREFIX...]
    # Qt speaks to the accessibility bus only when it believes a screen reader is on.
    "$@" env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$app" >"$app_log" 2>&1 &
    app_pid=$!
    started+=("$app_pid")
    # Until sway has put a new window's title bar in place, it reports the
    # window's box from the layout it is heading for, title bar included,
    # and a click aimed by it lands a title bar's height too high.
    settled() {
        alive "$app_pid" || bail "program kept running after start"
        main=$(view_named "$TITLE")
        [[ -n $main ]] && jq -e '.deco_rect.height > 0' <<<"$main" >/dev/null
    }
    poll 15 settled || bail "program showed a window, in place (${main:-none})"
    # Typed rather than pasted: a paste may itself wait a moment on a busy
    # machine, and keys pressed meanwhile would go to its "Pasting" dialog.
    mouse click $(client_at "${TEXT1_CENTRE[@]}")
    keys -M ctrl a -m ctrl
    keys kept -k Tab "in Text1" -k Return
    mouse click $(client_at "${MERGE_CENTRE[@]}")
    copy_box "${TEXT2_CENTRE[@]}" /dev/null "$work/text2"
    cmp -s "$work/text2-before" "$work/text2" ||
        bail "Text2 holds the merged rows to start with (it holds: $(od -An -c "$work/text2" | head -c 200))"
    # Through named pipes: the pointer is the shell's one coprocess.
    local pipe=$work/gaps-$app_pid
    mkfifo "$pipe.in" "$pipe.out"
    "$python" "$here/answers/atspi-answer-gaps.py" "$app_pid" <"$pipe.in" >"$pipe.out" 2>"$work/gaps.log" &
    gaps_pid=$!
    started+=("$gaps_pid")
    exec {gaps_in}>"$pipe.in" {gaps_out}<"$pipe.out"
}
# Sets longest: the longest wait for the program's answer since the last call, in ms.
longest_unanswered() {
    # Written to only while it reads, or the write would end this test.
    alive "$gaps_pid" || bail "atspi-answer-gaps.py kept running ($(cat "$work/gaps.log"))"
    echo >&"$gaps_in"
    read -r -t 40 longest _ <&"$gaps_out" || bail "atspi-answer-gaps.py answered ($(cat "$work/gaps.log"))"
}
expect_answers() { # WHAT
    longest_unanswered
    echo "# $1: the program went at most $longest ms without answering"
    check "$1: the program kept answering (never $((HANG_MS / 1000)) s without)" \
        test "$longest" -lt "$HANG_MS"
}
stop_program() {
    exec {gaps_in}>&- {gaps_out}<&-
    swaymsg -q "[app_id=$APP_ID] kill"
    expect_clean_exit "closing through sway ends the program" "$app_pid"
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

printf 'kept\tin Text1\n' >"$work/text1-before"
printf 'keptin Text1\n' >"$work/text2-before"
# Rows as a spreadsheet offers them, 4 MB of them, written again and again.
perl -e 'srand(42); for (1 .. 65536) {
             print join("\t", map { int(rand(160)) } 1 .. 12), "\r\n" }' >"$work/rows"

# --- stopped by the user ----------------------------------------------------------

start_program
longest_unanswered
for how in "Escape" "a click on Cancel"; do
    what="a runaway paste ended by $how"
    resident_before=$(resident_kb)
    own_endlessly
    mouse click $(client_at "${TEXT1_CENTRE[@]}")
    keys -M ctrl a v -m ctrl
    poll 30 waiting_dialog_focused || bail "$what: the \"Pasting\" dialog showed, with the focus"
    arrived() { (($(owner_wrote) >= RUNAWAY_BYTES)); }
    poll 120 arrived || bail "$what: $((RUNAWAY_BYTES >> 20)) MB arrived ($(owner_wrote) bytes)"
    resident_at_cancel=$(resident_kb)
    if [[ $how == Escape ]]; then
        keys -k Escape
    else
        # The button sits in the dialog's bottom right corner, as the style
        # lays it out at this size.
        dialog=$(view_named Pasting)
        mouse click $(at "$dialog" "$(jq '.window_rect.width - 50' <<<"$dialog")" \
            "$(jq '.window_rect.height - 22' <<<"$dialog")")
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
    mouse click $(client_at "${TEXT1_CENTRE[@]}")
    started_at=$(date +%s%N)
    keys -M ctrl a v -m ctrl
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
        keys -k Return
        poll 5 just_the_window || echo "# the message stayed open"
    else
        not_ok "$what: a message says it is about memory"
        echo "# windows: $(views | jq -r .name | paste -sd ,); $(($(owner_wrote) >> 20)) MB sent"
    fi
    expect_running "$app_pid" "after $what"
    expect_answers "$what"
    disown_clipboard
    expect_boxes_kept "$what"

    printf 'later\trows\n' >"$work/later"
    wl-copy --foreground <"$work/later" 2>/dev/null &
    started+=($!)
    poll 5 wayland_clipboard_holds "$work/later" || echo "# the later rows never showed up on the clipboard"
    mouse click $(client_at "${TEXT1_CENTRE[@]}")
    keys -M ctrl a v -m ctrl
    mouse click $(client_at "${MERGE_CENTRE[@]}")
    printf 'keptin Text1\nlaterrows\n' >"$work/text2-later"
    copy_box "${TEXT2_CENTRE[@]}" "$work/later" "$work/text2"
    expect_same_text "after $what: a later paste and merge work" "$work/text2-later" "$work/text2"
    stop_program
fi

finish
