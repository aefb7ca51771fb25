#!/usr/bin/env bash
# Pastes from clipboard owners that take their time or fail, on X11: a
# private Xvfb with openbox and an owner of the test's own (xclip answers at
# once) that answers only after a while, pauses between the parts of its text,
# closes its window midway, dies, or offers no text. Qt's own reading gives
# up after five seconds of silence, so the waits here are longer. A slow
# owner's text must arrive whole; a failing one must leave both boxes as they
# were and say why. Then the same of drops, from a drag source of the test's
# own.
#
# Usage: slow-clipboard-x11.sh /path/to/ruvodavedor /path/to/x11_clipboard_owner \
#            /path/to/drag_source
# Needs the Debian packages xvfb, openbox, xdotool, xclip and x11-utils.
set -euo pipefail

if (($# != 3)) || [[ ! -x $1 || ! -x $2 || ! -x $3 ]]; then
    echo "usage: $0 /path/to/ruvodavedor /path/to/x11_clipboard_owner /path/to/drag_source" >&2
    exit 2
fi
app=$(realpath "$1") owner=$(realpath "$2") drag_source=$(realpath "$3")
source "$(dirname "$0")/harness.sh"
need_tools Xvfb:xvfb openbox:openbox xdotool:xdotool xclip:xclip xwininfo:x11-utils

readonly TITLE="KAVRO MERGER"
readonly TEXT1_CENTRE=(84 148) TEXT2_CENTRE=(332 152) MERGE_CENTRE=(212 100)

private_session
start_xvfb 1024x768
start_openbox '<keybind key="A-F4"><action name="Close"/></keybind>'

QT_QPA_PLATFORM=xcb "$app" >"$app_log" 2>&1 &
app_pid=$!
started+=("$app_pid")

windows_named() { xdotool search --all --onlyvisible --pid "$app_pid" --name "^$1\$" 2>/dev/null || true; }
find_window() {
    alive "$app_pid" || bail "program kept running after start"
    win=$(windows_named "$TITLE" | head -n 1)
    [[ -n $win ]]
}
win=
poll 15 find_window || bail "program showed a window"
focused() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$win" ]]; }
poll 5 focused || echo "# the window never received keyboard focus"

click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }
root=$(($(xwininfo -root | awk '/Window id/ { print $4 }')))
# Keys reach the program: one of its windows has the focus, or the focus
# follows the pointer, which is on the window (as it is after a dialog of the
# program's closes).
keyboard_on_window() {
    local focus
    focus=$(xdotool getwindowfocus -f 2>/dev/null) || return 1
    [[ $focus == 1 || $focus == "$root" ]] ||
        xdotool search --all --pid "$app_pid" 2>/dev/null | grep -qx "$focus"
}
# Clicks into the window and waits until keys reach it, as a user sees before
# typing: openbox gives it the focus on the click when it gets to it, and
# keys sent before that go to the window that had the focus.
click_to_type() { # X Y
    click "$1" "$2"
    poll 30 keyboard_on_window ||
        echo "# keys do not reach the window; the focus is on $(xdotool getwindowfocus -f 2>&1)"
}
waiting_dialog_gone() { [[ -z $(windows_named Pasting) ]]; }
message_shown() { # and has the keyboard focus
    local focus
    focus=$(xdotool getwindowfocus 2>/dev/null) || return 1
    (($(windows_named "$TITLE" | wc -l) == 2)) && waiting_dialog_gone && [[ $focus != "$win" ]] &&
        windows_named "$TITLE" | grep -qx "$focus"
}
just_the_window() { (($(windows_named "$TITLE" | wc -l) == 1)) && waiting_dialog_gone; }

clipboard_holds() { timeout 5 xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null | cmp -s - "$1"; }
# Reads the clipboard into OUT once it no longer holds what PREVIOUS does,
# that is once the program has answered a copy; after ten seconds keeps the
# last read.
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
    click_to_type "$1" "$2"
    xdotool key ctrl+a ctrl+c
    clipboard_after "$3" "$4"
}
# xclip serves FILE until the program's own copy takes the clipboard over.
serve() { # FILE
    xclip -quiet -selection clipboard -t UTF8_STRING -i "$1" >/dev/null 2>&1 &
    started+=($!)
    poll 5 clipboard_holds "$1" || echo "# $1 never showed up on the clipboard"
}

# --- what the boxes hold before each paste -------------------------------------

printf 'kept\tin Text1\r\n' >"$work/before"
printf 'kept\tin Text1\n' >"$work/text1-before"
printf 'keptin Text1\n' >"$work/text2-before"
serve "$work/before"
click "${TEXT1_CENTRE[@]}"
xdotool key ctrl+a ctrl+v
click "${MERGE_CENTRE[@]}"
copy_box "${TEXT2_CENTRE[@]}" "$work/before" "$work/text2"
expect_same_text "Text2 holds the merged rows to start with" "$work/text2-before" "$work/text2"

# --- the owners -----------------------------------------------------------------

spreadsheet_rows "$work/rows" "$work/merged-once"
pasted_rows "$work/rows" "$work/rows-pasted"
size=$(stat -c %s "$work/rows")
half=$((size / 2))
# A whole sheet, 1,048,576 rows of 5 cells, as a spreadsheet offers it.
perl -e 'srand(42); for (1 .. 1048576) {
             print join("\t", map { int(rand(160)) } 1 .. 5), "\r\n" }' >"$work/sheet"
pasted_rows "$work/sheet" "$work/sheet-pasted"
sheet_size=$(stat -c %s "$work/sheet")

# Holds the clipboard with the test's owner, following PLAN (see OwnerPlan.h).
own_clipboard() { # FILE DELAY-MS SPLIT PAUSE-MS END [FORMATS]
    "$owner" "$@" >"$work/owner.out" 2>>"$work/owner.log" &
    owner_pid=$!
    started+=("$owner_pid")
    disown "$owner_pid" # some die by SIGKILL, which the shell would announce
    owner_said() { grep -q "^$1" "$work/owner.out"; }
    poll 10 owner_said ready || bail "the test's owner took the clipboard ($(
        alive "$owner_pid" && echo running || echo gone), said: $(tr '\n' ' ' <"$work/owner.out" && tail -n 5 "$work/owner.log"))"
}

# Pastes into Text1, all of it selected, and waits until the paste has ended:
# the owner has had its say and the program shows no waiting dialog.
paste_into_text1() { # WHAT-THE-OWNER-SAYS-AT-THE-END
    click_to_type "${TEXT1_CENTRE[@]}"
    local start=$SECONDS
    xdotool key ctrl+a ctrl+v
    if ! poll 30 owner_said "$1"; then
        echo "# the owner never said '$1'; the keyboard focus: $(xdotool getwindowfocus getwindowname 2>&1)"
        tail -n 5 "$app_log" | sed 's/^/#   /'
    fi
    poll 30 waiting_dialog_gone || echo "# the waiting dialog stayed open"
    echo "# the paste took about $((SECONDS - start)) s; the owner said: $(tr '\n' ' ' <"$work/owner.out")"
}

# A whole text arrives from an owner that first answers late, or pauses
# between the parts of its text.
slow=(
    "first answers after 6 s|rows|6000 $size 0"
    "sends half, pauses 6 s, then the rest|rows|0 $half 6000"
    "first answers a whole sheet ($sheet_size bytes) after 1.5 s|sheet|1500 $sheet_size 0"
)
for row in "${slow[@]}"; do
    IFS='|' read -r what text plan <<<"$row"
    own_clipboard "$work/$text" $plan whole
    paste_into_text1 sent
    expect_running "$app_pid" "after a paste from an owner that $what"
    check "an owner that $what: no message" just_the_window
    copy_box "${TEXT1_CENTRE[@]}" "$work/$text" "$work/text1"
    expect_same_text "an owner that $what: Text1 holds all of its text" \
        "$work/$text-pasted" "$work/text1"
    # Back to what Text1 held before, for the next owner.
    serve "$work/before"
    click_to_type "${TEXT1_CENTRE[@]}"
    xdotool key ctrl+a ctrl+v
    copy_box "${TEXT1_CENTRE[@]}" "$work/before" "$work/text1"
    cmp -s "$work/text1-before" "$work/text1" ||
        bail "Text1 back to what it held ($(stat -c %s "$work/text1") bytes)"
done

# An owner that fails: a message, and both boxes as they were. (Which message
# each failure brings is the window tests' concern.)
: >"$work/nothing"
failing=(
    "closes its window between two parts of its text|rows|0 $half 500 close|closed"
    "dies between two parts of its text|rows|0 $half 500 die|asked"
    "dies before it sends anything|rows|1000 0 0 die|asked"
    "offers an image and no text|rows|0 0 0 whole image|ready"
    "offers text and hands over none|nothing|0 0 0 whole|sent"
)
for row in "${failing[@]}"; do
    IFS='|' read -r what text plan said <<<"$row"
    own_clipboard "$work/$text" $plan
    paste_into_text1 "$said"
    expect_running "$app_pid" "after a paste from an owner that $what"
    if poll 10 message_shown; then
        ok "an owner that $what: a message"
        xdotool key Return
        poll 5 just_the_window || echo "# the message stayed open"
    else
        not_ok "an owner that $what: a message"
        echo "# windows: $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null |
            xargs -r -n 1 xdotool getwindowname | paste -sd ,)"
    fi
    timeout 5 xclip -o -selection clipboard -t UTF8_STRING >"$work/clipboard" 2>/dev/null ||
        : >"$work/clipboard"
    copy_box "${TEXT1_CENTRE[@]}" "$work/clipboard" "$work/text1"
    expect_same_text "an owner that $what: Text1 keeps what it held" "$work/text1-before" "$work/text1"
    copy_box "${TEXT2_CENTRE[@]}" "$work/text1" "$work/text2"
    expect_same_text "an owner that $what: Text2 keeps what it held" "$work/text2-before" "$work/text2"
done

# Merge pressed and Text2 copied out right after Ctrl+V, before the owner has
# answered, partly while the "Pasting" dialog shows: it all acts once the
# rows are in, in order, as if the user had waited.
own_clipboard "$work/rows" 3000 "$size" 0 whole
click "${TEXT1_CENTRE[@]}"
xdotool key ctrl+a ctrl+v ctrl+Tab ctrl+Tab space
dialog_focused() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$(windows_named Pasting | head -n 1)" ]]; }
poll 3 dialog_focused || echo "# the keys below went in without the waiting dialog"
xdotool key shift+Tab ctrl+a ctrl+c
poll 30 owner_said sent || echo "# the owner never sent its rows"
clipboard_after "$work/rows" "$work/clipboard"
cat "$work/text2-before" "$work/merged-once" >"$work/text2-merged"
expect_same_text "Merge and a copy of Text2 pressed during a paste: the merged rows copied" \
    "$work/text2-merged" "$work/clipboard"
copy_box "${TEXT1_CENTRE[@]}" "$work/clipboard" "$work/text1"
expect_same_text "Merge and a copy of Text2 pressed during a paste: Text1 holds the rows" \
    "$work/rows-pasted" "$work/text1"

# --- drops ---------------------------------------------------------------------

# Drags FILE from the test's drag source (see drag-source/DragSource.cpp)
# onto Text1, emptied first, and waits until the source has had its say.
drag_to_text1() { # FILE DELAY-MS [die] WHAT-THE-SOURCE-SAYS-AT-THE-END
    local said=${*: -1} source
    click_to_type "${TEXT1_CENTRE[@]}"
    xdotool key ctrl+a Delete
    # One drag source at a time: the last one's window goes first.
    if [[ -n ${drag_pid:-} ]]; then
        kill "$drag_pid" 2>/dev/null || true
        poll 10 gone "$drag_pid" || echo "# the last drag source kept running"
    fi
    : >"$work/drag.out"
    QT_QPA_PLATFORM=xcb "$drag_source" "${@:1:$#-1}" >"$work/drag.out" 2>>"$work/drag.log" &
    drag_pid=$!
    started+=("$drag_pid")
    disown "$drag_pid"
    drag_said() { grep -q "^$1" "$work/drag.out"; }
    poll 10 drag_said ready || bail "the drag source showed its window"
    source_window() { source=$(xdotool search --onlyvisible --pid "$drag_pid" 2>/dev/null | head -n 1); [[ -n $source ]]; }
    poll 10 source_window || bail "the drag source's window was found"
    xdotool mousemove --window "$source" 40 50 mousedown 1
    for step in 10 20 30 40; do
        xdotool mousemove --window "$source" $((40 + step)) 50
        drag_said dragging && break
        sleep 0.1
    done
    poll 5 drag_said dragging || bail "a drag started from the drag source (it said: $(tr "\n" " " <"$work/drag.out"))"
    xdotool mousemove --window "$win" "${TEXT1_CENTRE[@]}"
    sleep 0.2
    xdotool mousemove --window "$win" $((TEXT1_CENTRE[0] + 4)) "${TEXT1_CENTRE[1]}"
    sleep 0.2
    xdotool mouseup 1
    poll 30 drag_said "$said" || echo "# the drag source never said '$said'"
}

# Dropped text arrives whole, however long its source takes; a source that
# dies before it hands it over brings a message, and Text1 stays empty (a key
# typed afterwards is all it holds).
drops=(
    "hands it over at once|0|ended"
    "hands it over after 6 s|6000|ended"
)
for row in "${drops[@]}"; do
    IFS='|' read -r what delay said <<<"$row"
    serve "$work/before"
    drag_to_text1 "$work/rows" "$delay" "$said"
    check "a drag source that $what: no message" just_the_window
    copy_box "${TEXT1_CENTRE[@]}" "$work/before" "$work/text1"
    expect_same_text "a drag source that $what: Text1 holds all of its text" \
        "$work/rows-pasted" "$work/text1"
done
drag_to_text1 "$work/rows" 0 die asked
if poll 10 message_shown; then
    ok "a drag source that dies when asked: a message"
    xdotool key Return
    poll 5 just_the_window || echo "# the message stayed open"
else
    not_ok "a drag source that dies when asked: a message"
fi
serve "$work/before"
xdotool key x
printf x >"$work/just-x"
copy_box "${TEXT1_CENTRE[@]}" "$work/before" "$work/text1"
expect_same_text "a drag source that dies when asked: Text1 keeps what it held" \
    "$work/just-x" "$work/text1"

xdotool key alt+F4
expect_clean_exit "closing the window ends the program" "$app_pid"

finish
