#!/usr/bin/env bash
# Pastes from clipboard owners that take their time or fail, natively on
# Wayland under a headless sway: an owner of the test's own (wl-copy answers
# at once) that answers only after a while, pauses halfway, withdraws its
# offer midway, dies, or offers no text. A slow owner's text must arrive
# whole; a failing one must leave both boxes as they were and say why. First,
# before any paste, drops from a drag source of the test's own: whole, or a
# message.
#
# Usage: slow-clipboard-wayland.sh /path/to/ruvodavedor /path/to/virtual_pointer \
#            /path/to/wayland_clipboard_owner /path/to/drag_source
# Needs the Debian packages sway, wtype, wl-clipboard and jq.
set -euo pipefail

if (($# != 4)) || [[ ! -x $1 || ! -x $2 || ! -x $3 || ! -x $4 ]]; then
    echo "usage: $0 /path/to/ruvodavedor /path/to/virtual_pointer /path/to/wayland_clipboard_owner /path/to/drag_source" >&2
    exit 2
fi
app=$(realpath "$1") pointer=$(realpath "$2") owner=$(realpath "$3") drag_source=$(realpath "$4")
source "$(dirname "$0")/harness.sh"
need_tools sway:sway swaymsg:sway wtype:wtype wl-copy:wl-clipboard wl-paste:wl-clipboard jq:jq

readonly TITLE="KAVRO MERGER" APP_ID=io.github.ruvodavedor.ruvodavedor
readonly TEXT1_CENTRE=(84 148) TEXT2_CENTRE=(332 152) MERGE_CENTRE=(212 100)
readonly SCREEN_WIDTH=1024 SCREEN_HEIGHT=768

private_session
wayland_leaks_are_qts
test_user

# The drops' drag source shows out of the window's way.
start_sway "$pointer" "$SCREEN_WIDTH" "$SCREEN_HEIGHT" \
    'for_window [app_id="drag-source"] move position 820 620'

# With the protocol logged: a failure then shows what the program last heard,
# and the log's pace is one that brought out a crash in the busy cursor.
WAYLAND_DEBUG=1 "$app" >"$app_log" 2>&1 &
app_pid=$!
started+=("$app_pid")

# The program's windows in sway's tree, as JSON lines: the main window, and
# the dialogs it opens, all under the program's application id.
views() {
    swaymsg -t get_tree | jq -c --arg id "$APP_ID" \
        '.. | objects | select(.app_id? == $id) | {name, rect, window_rect, focused}'
}
main_view() { views | jq -sc --arg title "$TITLE" '[.[] | select(.name == $title)] | first // empty'; }
shown() {
    alive "$app_pid" || bail "program kept running after start"
    [[ -n $(main_view) ]]
}
poll 15 shown || bail "program showed a window"
main=$(main_view)
client_at() { # X Y of the main window's client area -> screen pixels
    jq -r --argjson x "$1" --argjson y "$2" \
        '"\(.rect.x + .window_rect.x + $x) \(.rect.y + .window_rect.y + $y)"' <<<"$main"
}
count_views() { views | jq -s --arg name "$1" '[.[] | select(.name == $name)] | length'; }
waiting_dialog_gone() { (($(count_views Pasting) + $(count_views Dropping) == 0)); }
message_shown() { (($(count_views "$TITLE") == 2)) && waiting_dialog_gone; }
just_the_window() { (($(views | wc -l) == 1)); }

# --- what the boxes hold before each paste -------------------------------------

# Typed rather than pasted: a paste from wl-copy may itself wait a moment on a
# busy machine, and keys pressed meanwhile would go to its "Pasting" dialog.
printf 'kept\tin Text1\n' >"$work/text1-before"
printf 'keptin Text1\n' >"$work/text2-before"
type_into_text1() {
    mouse click $(client_at "${TEXT1_CENTRE[@]}")
    keys -M ctrl a -m ctrl
    keys kept -k Tab "in Text1" -k Return
}
type_into_text1
mouse click $(client_at "${MERGE_CENTRE[@]}")

copy_box() { # CENTRE-X CENTRE-Y PREVIOUS OUT: the box's whole text, copied out
    mouse click $(client_at "$1" "$2")
    keys -M ctrl a c -m ctrl
    wayland_clipboard_after "$3" "$4"
}
copy_box "${TEXT2_CENTRE[@]}" /dev/null "$work/text2"
expect_same_text "Text2 holds the merged rows to start with" "$work/text2-before" "$work/text2"

# --- the owners -----------------------------------------------------------------

spreadsheet_rows "$work/rows" "$work/merged-once"
pasted_rows "$work/rows" "$work/rows-pasted"
size=$(stat -c %s "$work/rows")
half=$((size / 2))

# Holds the clipboard with the test's owner, following PLAN (see OwnerPlan.h).
own_clipboard() { # FILE DELAY-MS SPLIT PAUSE-MS END [FORMATS]
    : >"$work/owner.out"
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
    mouse click $(client_at "${TEXT1_CENTRE[@]}")
    local start=$SECONDS
    keys -M ctrl a v -m ctrl
    poll 30 owner_said "$1" || echo "# the owner never said '$1'"
    poll 30 waiting_dialog_gone || echo "# the waiting dialog stayed open"
    echo "# the paste took about $((SECONDS - start)) s; the owner said: $(tr '\n' ' ' <"$work/owner.out")"
}

# --- drops ---------------------------------------------------------------------

# Drags FILE from the test's drag source (see drag-source/DragSource.cpp),
# moved out of the window's way, onto Text1, emptied first, and waits until
# the source has had its say.
drag_to_text1() { # FILE DELAY-MS [die] WHAT-THE-SOURCE-SAYS-AT-THE-END
    local said=${*: -1} x y step
    mouse click $(client_at "${TEXT1_CENTRE[@]}")
    keys -M ctrl a -m ctrl -k Delete
    # One drag source at a time: the last one's window goes first.
    if [[ -n ${drag_pid:-} ]]; then
        kill "$drag_pid" 2>/dev/null || true
        poll 10 gone "$drag_pid" || echo "# the last drag source kept running"
    fi
    : >"$work/drag.out"
    QT_QPA_PLATFORM=wayland "$drag_source" "${@:1:$#-1}" >"$work/drag.out" 2>>"$work/drag.log" &
    drag_pid=$!
    started+=("$drag_pid")
    disown "$drag_pid"
    drag_said() { grep -q "^$1" "$work/drag.out"; }
    poll 10 drag_said ready || bail "the drag source showed its window"
    # Where its window is, once it has its size and sway has placed it
    # (where the configuration says) and it stays there.
    source_rect() {
        swaymsg -t get_tree | jq -r '.. | objects | select(.app_id? == "drag-source")
            | select(.window_rect.width > 0 and .deco_rect.x == 820)
            | "\(.rect.x + .window_rect.x) \(.rect.y + .window_rect.y)"' | head -n 1
    }
    local placed=
    settled() {
        local now
        now=$(source_rect)
        [[ -n $now && $now == "$placed" ]] && return 0
        placed=$now
        return 1
    }
    poll 10 settled || bail "the drag source was placed out of the window's way"
    read -r x y <<<"$placed"
    mouse press $((x + 40)) $((y + 50))
    for step in 10 20 30 40; do
        mouse move $((x + 40 + step)) $((y + 50))
        drag_said dragging && break
        sleep 0.1
    done
    poll 5 drag_said dragging || bail "a drag started from the drag source (it said: $(tr "\n" " " <"$work/drag.out"))"
    read -r x y <<<"$(client_at "${TEXT1_CENTRE[@]}")"
    mouse move "$x" "$y"
    sleep 0.2
    mouse move $((x + 4)) "$y"
    sleep 0.2
    mouse release $((x + 4)) "$y"
    poll 30 drag_said "$said" || echo "# the drag source never said '$said'"
    poll 30 waiting_dialog_gone || echo "# the waiting dialog stayed open"
    echo "# the drag source said: $(tr "\n" " " <"$work/drag.out")"
}

# Dropped text from a source that hands it over at once arrives whole. The
# toolkit gives up on a source silent for a second, and the drop then brings
# a message, as does a source that dies, before or after it hands over a
# part; Text1 then keeps what it held (a key typed afterwards). They come
# before any paste, which is not to be what readies the program for them.
serve_marker() { # the clipboard holds a text no box holds, to copy the box over
    printf 'marker\n' >"$work/marker"
    wl-copy <"$work/marker"
    poll 5 wayland_clipboard_holds "$work/marker" || echo "# the marker never reached the clipboard"
}
printf x >"$work/just-x"
drops=(
    "hands it over at once|$work/rows 0|ended|$work/rows-pasted"
    "hands it over after 3 s|$work/rows 3000|sent|"
    "dies when asked|$work/rows 0 die|asked|"
    "hands over half of its text and dies|$work/rows 0 half|sent|"
)
for row in "${drops[@]}"; do
    IFS='|' read -r what plan said arrives <<<"$row"
    serve_marker
    drag_to_text1 $plan "$said"
    if [[ -n $arrives ]]; then
        check "a drag source that $what: no message" just_the_window
    elif poll 10 message_shown; then
        ok "a drag source that $what: a message"
    else
        not_ok "a drag source that $what: a message"
    fi
    # A message, expected or not, goes before the next step.
    if message_shown; then
        keys -k Return
        poll 5 just_the_window || echo "# the message stayed open"
    fi
    expected=$arrives
    if [[ -z $arrives ]]; then
        mouse click $(client_at "${TEXT1_CENTRE[@]}")
        keys x
        expected=$work/just-x
    fi
    copy_box "${TEXT1_CENTRE[@]}" "$work/marker" "$work/text1"
    expect_same_text "a drag source that $what: Text1 holds what it should" "$expected" "$work/text1"
done

# --- pastes -------------------------------------------------------------------

# A whole sheet, 1,048,576 rows of 5 cells, as a spreadsheet offers it.
perl -e 'srand(42); for (1 .. 1048576) {
             print join("\t", map { int(rand(160)) } 1 .. 5), "\r\n" }' >"$work/sheet"
pasted_rows "$work/sheet" "$work/sheet-pasted"
sheet_size=$(stat -c %s "$work/sheet")

# A whole text arrives from an owner that first answers late, or pauses
# halfway, or whose first pipe closes without a byte (as sway closes one when
# the request crosses the news of the clipboard it sends as the keyboard
# comes back).
slow=(
    "first answers after 3 s|rows|3000 $size 0 whole"
    "sends half, pauses 3 s, then the rest|rows|0 $half 3000 whole"
    "first answers a whole sheet ($sheet_size bytes) after 1.5 s|sheet|1500 $sheet_size 0 whole"
    "closes the first pipe without a byte|rows|0 $size 0 again"
)
for row in "${slow[@]}"; do
    IFS='|' read -r what text plan <<<"$row"
    own_clipboard "$work/$text" $plan
    paste_into_text1 sent
    expect_running "$app_pid" "after a paste from an owner that $what"
    # The copy's keys act once the paste has ended, its dialog gone: only
    # then is no window beside the main one sure to mean no message. (The
    # owner says "sent" before the program has read it all, and the dialog
    # may show only then.)
    copy_box "${TEXT1_CENTRE[@]}" "$work/$text" "$work/text1"
    check "an owner that $what: no message" just_the_window
    expect_same_text "an owner that $what: Text1 holds all of its text" \
        "$work/$text-pasted" "$work/text1"
    # Back to what Text1 held before, for the next owner.
    type_into_text1
    copy_box "${TEXT1_CENTRE[@]}" "$work/$text-pasted" "$work/text1"
    cmp -s "$work/text1-before" "$work/text1" ||
        bail "Text1 back to what it held ($(stat -c %s "$work/text1") bytes)"
done

# An owner that fails: a message, and both boxes as they were. (Which message
# each failure brings is the window tests' concern.)
: >"$work/nothing"
failing=(
    "withdraws its offer halfway and closes the pipe|rows|0 $half 500 close|closed"
    "dies halfway|rows|0 $half 500 die|asked"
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
        keys -k Return
        poll 5 just_the_window || echo "# the message stayed open"
    else
        not_ok "an owner that $what: a message"
        echo "# windows: $(views | jq -r .name | paste -sd ,)"
    fi
    wl-paste --no-newline >"$work/clipboard" 2>/dev/null || : >"$work/clipboard"
    copy_box "${TEXT1_CENTRE[@]}" "$work/clipboard" "$work/text1"
    expect_same_text "an owner that $what: Text1 keeps what it held" "$work/text1-before" "$work/text1"
    copy_box "${TEXT2_CENTRE[@]}" "$work/text1" "$work/text2"
    expect_same_text "an owner that $what: Text2 keeps what it held" "$work/text2-before" "$work/text2"
done

# Merge pressed and Text2 copied out right after Ctrl+V, before the owner has
# answered, partly while the "Pasting" dialog shows: it all acts once the
# rows are in, in order, as if the user had waited.
own_clipboard "$work/rows" 3000 "$size" 0 whole
mouse click $(client_at "${TEXT1_CENTRE[@]}")
keys -M ctrl a v -k Tab -k Tab -m ctrl -k space
dialog_focused() { views | jq -e 'select(.name == "Pasting") | .focused' >/dev/null; }
poll 3 dialog_focused || echo "# the keys below went in without the waiting dialog"
keys -M shift -k Tab -m shift -M ctrl a c -m ctrl
poll 30 owner_said sent || echo "# the owner never sent its rows"
wayland_clipboard_after "$work/rows" "$work/clipboard"
cat "$work/text2-before" "$work/merged-once" >"$work/text2-merged"
expect_same_text "Merge and a copy of Text2 pressed during a paste: the merged rows copied" \
    "$work/text2-merged" "$work/clipboard"
copy_box "${TEXT1_CENTRE[@]}" "$work/clipboard" "$work/text1"
expect_same_text "Merge and a copy of Text2 pressed during a paste: Text1 holds the rows" \
    "$work/rows-pasted" "$work/text1"

swaymsg -q "[app_id=$APP_ID] kill"
expect_clean_exit "closing through sway ends the program" "$app_pid"

finish
