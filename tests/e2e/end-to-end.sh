#!/usr/bin/env bash
# Drives the real ruvodavedor window the way a person does: keyboard, mouse,
# clipboard and the window manager's close command, on a private X server so
# that nothing of the caller's desktop is touched or leaks in.
#
# Usage: end-to-end.sh /path/to/ruvodavedor /path/to/x11_clipboard_owner \
#            /path/to/x11_clipboard_manager
# Needs the Debian packages xvfb, openbox, xdotool, xclip, x11-utils and
# x11-xkb-utils.
set -euo pipefail
if (($# != 3)) || [[ ! -x $1 || ! -x $2 || ! -x $3 ]]; then
    echo "usage: $0 /path/to/ruvodavedor /path/to/x11_clipboard_owner /path/to/x11_clipboard_manager" >&2
    exit 2
fi
app=$(realpath "$1") owner=$(realpath "$2") manager=$(realpath "$3")
source "$(dirname "$0")/harness.sh"
need_tools Xvfb:xvfb openbox:openbox xdotool:xdotool xclip:xclip xprop:x11-utils xwininfo:x11-utils \
    xkbcomp:x11-xkb-utils

# Window geometry, in client-area pixels, as laid out in the program's form.
readonly TITLE="KAVRO MERGER" SIZE=445x324
readonly TEXT1_CENTRE=(84 148) TEXT2_CENTRE=(332 152) MERGE_CENTRE=(212 100)

# --- a private desktop -------------------------------------------------------

private_session
start_xvfb 1024x768

# Alt+F4 is bound here rather than relying on the distribution's openbox defaults.
start_openbox '<keybind key="A-F4"><action name="Close"/></keybind>'

# Spare keys that type U+200C, U+200B, U+1F600 and U+E000, set before the
# program starts: xdotool's own way, remapping a key for each character and
# back, races the program's reading of the keymap, and so would a change
# while it runs.
xkbcomp -xkb "$DISPLAY" "$work/keymap.xkb" 2>/dev/null
perl -pi -e 's/key <FK20> \{.*\};/key <FK20> { [ U200C ] };/; s/key <FK21> \{.*\};/key <FK21> { [ U200B ] };/;
             s/key <FK22> \{.*\};/key <FK22> { [ U1F600 ] };/; s/key <FK23> \{.*\};/key <FK23> { [ UE000 ] };/' \
    "$work/keymap.xkb"
xkbcomp -w 0 "$work/keymap.xkb" "$DISPLAY" 2>/dev/null

QT_QPA_PLATFORM=xcb "$app" >"$work/app.log" 2>&1 &
app_pid=$!
started+=("$app_pid")

find_window() {
    alive "$app_pid" || bail "program kept running after start"
    win=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1)
    [[ -n $win ]]
}
win=
poll 15 find_window || bail "program showed a window"

# --- the window as the window manager sees it --------------------------------

title=$(xdotool getwindowname "$win")
wm_class=$(xprop -id "$win" -notype WM_CLASS)
instance=$(sed -n 's/^WM_CLASS = "\([^"]*\)", "\([^"]*\)"$/\1/p' <<<"$wm_class")
class=$(sed -n 's/^WM_CLASS = "\([^"]*\)", "\([^"]*\)"$/\2/p' <<<"$wm_class")
client_size=$(xwininfo -id "$win" | awk '/^  Width:/ {w = $2} /^  Height:/ {h = $2} END {print w "x" h}')
hints=$(xprop -id "$win" -notype WM_NORMAL_HINTS)
min_size=$(sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p' <<<"$hints")
max_size=$(sed -n 's/.*maximum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p' <<<"$hints")

expect_equal "window title" "$TITLE" "$title"
expect_equal "WM_CLASS instance" ruvodavedor "$instance"
expect_equal "WM_CLASS class (either case)" ruvodavedor "${class,,}"
expect_equal "client area size" "$SIZE" "$client_size"
expect_equal "minimum size hint" "$SIZE" "$min_size"
expect_equal "maximum size hint" "$SIZE" "$max_size"
# The window icon reaches the window manager as its 16 and 32 pixel images.
icon_sizes=$(xprop -id "$win" _NET_WM_ICON 2>/dev/null | sed -n 's/.*Icon (\([0-9]*\) x \([0-9]*\)):.*/\1x\2/p' | sort -n | tr '\n' ' ')
expect_equal "window icon images" "16x16 32x32 " "$icon_sizes"

# Motif hints are how an X program asks for no minimize, maximize or resize
# (functions RESIZE 2, MINIMIZE 8, MAXIMIZE 16; decorations RESIZEH 4,
# MINIMIZE 32, MAXIMIZE 64). Qt on its own always offers resize there, so the
# program has to write these itself. When the ALL bit is set the other bits
# list what is taken away instead of what is offered; without the hint at all
# the window manager offers everything.
mwm=$(xprop -id "$win" -notype _MOTIF_WM_HINTS 2>/dev/null | sed -n 's/^_MOTIF_WM_HINTS = //p' | tr -d ,)
read -r mwm_flags mwm_functions mwm_decorations _ <<<"${mwm:-0 0 0}"
offered() { # HINT-FLAG VALUE BITS: succeeds if any of BITS is offered
    local flag=$1 value=$2 bits=$3
    ((mwm_flags & flag)) || return 0
    if ((value & 1)); then ((~value & bits)); else ((value & bits)); fi
}
for row in "functions 1 $mwm_functions 26" "decorations 2 $mwm_decorations 100"; do
    read -r what flag value bits <<<"$row"
    if [[ -n $mwm ]] && ! offered "$flag" "$value" "$bits"; then
        ok "_MOTIF_WM_HINTS $what offer no minimize, maximize or resize"
    else
        not_ok "_MOTIF_WM_HINTS $what offer no minimize, maximize or resize"
        echo "# _MOTIF_WM_HINTS: ${mwm:-absent} (flags, functions, decorations, ...)"
    fi
done

# Whether the user can resize is openbox's call, made from the size hints and
# Motif hints together; it publishes the outcome here.
actions=$(xprop -id "$win" -notype _NET_WM_ALLOWED_ACTIONS)
if grep -Eq '_NET_WM_ACTION_(RESIZE|MAXIMIZE_HORZ|MAXIMIZE_VERT)\b' <<<"$actions"; then
    not_ok "window manager offers no resize or maximize"
    echo "# $actions"
else
    ok "window manager offers no resize or maximize"
fi

# --- typing, pasting, merging --------------------------------------------------

click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }

# Reads the clipboard into OUT once it no longer holds what PREVIOUS does, that is
# once the program has answered the copy; after a few seconds keeps the last read.
clipboard_after() { # PREVIOUS OUT
    local deadline=$((SECONDS + 5))
    until timeout 2 xclip -o -selection clipboard -t UTF8_STRING >"$2" 2>/dev/null && ! cmp -s "$1" "$2"; do
        ((SECONDS < deadline)) || return 0
        sleep 0.1
    done
}

# Keyboard focus must land in Text1 without any click, so type straight away;
# the copy is made from Text1 itself, as typing into the wrong box would
# otherwise copy back just as well.
focused() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$win" ]]; }
poll 5 focused || echo "# the window never received keyboard focus"
typed='Typed by hand: KAVRO 42 (ok)!'
printf '%s' "$typed" >"$work/typed"
xdotool type --delay 20 "$typed"
click "${TEXT1_CENTRE[@]}"
xdotool key ctrl+a ctrl+c
clipboard_after /dev/null "$work/copied-text1"
expect_same_text "focus starts in Text1, which takes typed text" "$work/typed" "$work/copied-text1"

# Keys whose text is a format, private-use or supplementary character, as
# Persian keyboards (Shift+Space is U+200C) and input tools type them, on the
# spare keys set up above.
click "${TEXT1_CENTRE[@]}"
xdotool key ctrl+a BackSpace
printf 'a\xe2\x80\x8cb\xe2\x80\x8bc\xf0\x9f\x98\x80d\xee\x80\x80e' >"$work/typed-special"
xdotool key --delay 20 a U200C b U200B c U1F600 d UE000 e
xdotool key ctrl+a ctrl+c
clipboard_after "$work/copied-text1" "$work/copied-special"
expect_same_text "keys typing U+200C, U+200B, U+1F600 and U+E000 type them" \
    "$work/typed-special" "$work/copied-special"

spreadsheet_rows "$work/rows" "$work/merged-once"
cat "$work/merged-once" "$work/merged-once" >"$work/merged-twice"

# xclip serves the rows until the program's own copy takes the clipboard over.
xclip -quiet -selection clipboard -t UTF8_STRING -i "$work/rows" >/dev/null 2>&1 &
started+=($!)
clipboard_holds() { timeout 2 xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null | cmp -s - "$1"; }
poll 5 clipboard_holds "$work/rows" ||
    echo "# the pasted rows never showed up on the clipboard"

click "${TEXT1_CENTRE[@]}"
xdotool key ctrl+a ctrl+v
click "${MERGE_CENTRE[@]}"
click "${TEXT2_CENTRE[@]}"
xdotool key ctrl+a ctrl+c
clipboard_after "$work/rows" "$work/copied-once"
expect_same_text "Merge puts the pasted rows into Text2 without tabs, every other character intact" \
    "$work/merged-once" "$work/copied-once"

click "${MERGE_CENTRE[@]}"
click "${TEXT2_CENTRE[@]}"
xdotool key ctrl+a ctrl+c
clipboard_after "$work/copied-once" "$work/copied-twice"
expect_same_text "a second Merge appends the same text again" "$work/merged-twice" "$work/copied-twice"

# A U+FEFF at the very start, offered the way GTK programs and spreadsheets
# offer text; Qt's own decoding of the clipboard drops it there.
printf '\xef\xbb\xbflead\tbom\r\n' >"$work/bom-first"
printf '\xef\xbb\xbflead\tbom\n' >"$work/bom-first-held"
xclip -quiet -selection clipboard -t 'text/plain;charset=utf-8' -i "$work/bom-first" >/dev/null 2>&1 &
started+=($!)
utf8_clipboard_holds() {
    timeout 2 xclip -o -selection clipboard -t 'text/plain;charset=utf-8' 2>/dev/null | cmp -s - "$1"
}
poll 5 utf8_clipboard_holds "$work/bom-first" || echo "# the text never showed up on the clipboard"
click "${TEXT1_CENTRE[@]}"
xdotool key ctrl+a ctrl+v ctrl+a ctrl+c
clipboard_after "$work/bom-first" "$work/copied-bom-first"
expect_same_text "a leading U+FEFF survives paste and copy" "$work/bom-first-held" "$work/copied-bom-first"

# A U+0000 goes out through the clipboard as it came in; Scintilla's own copy
# would make it a space.
printf 'x\0y\tz\n' >"$work/nul"
xclip -quiet -selection clipboard -t 'text/plain;charset=utf-8' -i "$work/nul" >/dev/null 2>&1 &
started+=($!)
poll 5 utf8_clipboard_holds "$work/nul" || echo "# the text never showed up on the clipboard"
click "${TEXT1_CENTRE[@]}"
xdotool key ctrl+a ctrl+v ctrl+a ctrl+c
# xclip offers only the one type it was given; the program's copy offers
# UTF8_STRING as well, so that tells when the copy has taken the clipboard.
program_owns_clipboard() {
    timeout 2 xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx UTF8_STRING
}
poll 5 program_owns_clipboard || echo "# the copy never took the clipboard over"
timeout 2 xclip -o -selection clipboard -t 'text/plain;charset=utf-8' >"$work/copied-nul" 2>/dev/null || true
expect_same_text "a U+0000 is copied out as U+0000, read as UTF-8" "$work/nul" "$work/copied-nul"
timeout 2 xclip -o -selection clipboard -t UTF8_STRING >"$work/copied-nul-utf8-string" 2>/dev/null || true
expect_same_text "a U+0000 is copied out as U+0000, read as UTF8_STRING" "$work/nul" "$work/copied-nul-utf8-string"

# --- copying Text2 out whole, in every text type offered ------------------------

# STRING, and TEXT, which Qt answers in STRING, are Latin-1 by X11's definition.
text_form() {
    case $1 in
    UTF8_STRING | text/plain | 'text/plain;charset=utf-8') echo utf8 ;;
    STRING | TEXT) echo latin1 ;;
    esac
}
offered_types() { timeout 10 xclip -o -selection clipboard -t TARGETS 2>/dev/null || true; }
read_type() { timeout 60 xclip -o -selection clipboard -t "$1" >"$2" 2>/dev/null || true; }
click_box() {
    case $1 in
    text1) click "${TEXT1_CENTRE[@]}" ;;
    merge) click "${MERGE_CENTRE[@]}" ;;
    text2) click "${TEXT2_CENTRE[@]}" ;;
    esac
}
press() { xdotool key "$@"; }
hold_clipboard() {
    printf x >"$work/one-byte"
    xclip -quiet -selection clipboard -i "$work/one-byte" >/dev/null 2>&1 &
    holder_pid=$!
    started+=("$holder_pid")
    poll 10 clipboard_holds "$work/one-byte" || echo "# the one-byte holder never held the clipboard"
}

expect_text2_copies "$owner" UTF8_STRING 'text/plain;charset=utf-8'

# --- readers of a long copy: one that stops halfway, two at once --------------

# Text2's copy of the rows outside ASCII is still on the clipboard, in parts.
"$manager" --stall >"$work/stalled.out" 2>>"$work/stalled.log" &
stalled_pid=$!
started+=("$stalled_pid")
stalled() { grep -qx stalled "$work/stalled.out"; }
poll 30 stalled || echo "# the stalling reader never took its first part ($(tail -n 2 "$work/stalled.log"))"
read_type UTF8_STRING "$work/read-at-once" &
reader_pid=$!
read_type STRING "$work/read-at-once.latin1"
wait "$reader_pid"
expect_same_text "readers at once beside one that stopped halfway get all of it, as UTF-8" \
    "$work/copy-merged" "$work/read-at-once"
expect_same_text "readers at once beside one that stopped halfway get all of it, as Latin-1" \
    "$work/copy-merged.latin1" "$work/read-at-once.latin1"
kill -KILL "$stalled_pid" 2>/dev/null || true
poll 10 gone "$stalled_pid" || true
expect_running "$app_pid" "after a reader quit halfway"
read_type UTF8_STRING "$work/read-after-quitter"
expect_same_text "a reader after one that quit halfway gets all of it" \
    "$work/copy-merged" "$work/read-after-quitter"

# --- closing -------------------------------------------------------------------

# A clipboard manager runs, as on most desktops: the program hands it the
# copy as it quits, in every text type, and the copy outlives the program.
"$manager" "$work/saved" >"$work/manager.out" 2>>"$work/manager.log" &
manager_pid=$!
started+=("$manager_pid")
manager_said() { grep -qx "$1" "$work/manager.out"; }
poll 10 manager_said ready || bail "the test's clipboard manager took CLIPBOARD_MANAGER"

# Alt+F4 makes openbox send WM_DELETE_WINDOW, as its close button would.
xdotool key alt+F4
expect_clean_exit "closing through the window manager ends the program" "$app_pid"
check "the clipboard manager got the copy as the program quit" poll 10 manager_said saved
expect_same_text "the clipboard manager kept the copy, as UTF8_STRING" \
    "$work/copy-merged" "$work/saved.UTF8_STRING"
expect_same_text "the clipboard manager kept the copy, as STRING" \
    "$work/copy-merged.latin1" "$work/saved.STRING"
if alive "$app_pid"; then
    echo "# still running; its windows now:"
    for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
        xdotool getwindowname "$w" | note
    done
fi

finish
