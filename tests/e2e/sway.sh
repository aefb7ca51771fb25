#!/usr/bin/env bash
# Drives the real ruvodavedor window natively on Wayland under sway, a
# compositor that, like KDE's KWin and the other wlroots desktops, draws
# window frames itself. Sway runs headless; a virtual pointer (the test's own
# small client) and wtype's virtual keyboard are its seat's mouse and keys.
# Sway will not run as root, so as root the test runs it as a system user
# made for the purpose (harness.sh's test_user).
#
# Usage: sway.sh /path/to/ruvodavedor /path/to/virtual_pointer /path/to/wayland_clipboard_owner
# Needs the Debian packages sway, wtype, wl-clipboard and jq.
set -euo pipefail

if (($# != 3)) || [[ ! -x $1 || ! -x $2 || ! -x $3 ]]; then
    echo "usage: $0 /path/to/ruvodavedor /path/to/virtual_pointer /path/to/wayland_clipboard_owner" >&2
    exit 2
fi
app=$(realpath "$1") pointer=$(realpath "$2") owner=$(realpath "$3")
source "$(dirname "$0")/harness.sh"
need_tools sway:sway swaymsg:sway wtype:wtype wl-copy:wl-clipboard wl-paste:wl-clipboard jq:jq

readonly TITLE="KAVRO MERGER" WIDTH=445 HEIGHT=324 APP_ID=io.github.ruvodavedor.ruvodavedor
readonly TEXT1_CENTRE=(84 148) TEXT2_CENTRE=(332 152) MERGE_CENTRE=(212 100)
readonly SCREEN_WIDTH=1024 SCREEN_HEIGHT=768

private_session
wayland_leaks_are_qts
test_user

start_sway "$pointer" "$SCREEN_WIDTH" "$SCREEN_HEIGHT" "default_border normal 2" \
    "default_floating_border normal 2" "bindsym Mod4+f fullscreen toggle"

# --- the program, natively --------------------------------------------------------

WAYLAND_DEBUG=1 "$app" >"$app_log" 2>&1 &
app_pid=$!
started+=("$app_pid")

shown() {
    alive "$app_pid" || bail "program kept running after start"
    [[ -n $(view) ]] && grep -q 'wl_surface[@#][0-9]*\.attach(wl_buffer' "$app_log"
}
poll 15 shown || bail "program showed a window"

expect_equal "title" "$TITLE" "$(view | jq -r .name)"
expect_equal "minimum size" 1 "$(grep -c -- "set_min_size($WIDTH, $HEIGHT)" "$app_log")"
expect_equal "maximum size" 1 "$(grep -c -- "set_max_size($WIDTH, $HEIGHT)" "$app_log")"
# Mode 2 of xdg-decoration is server side: the compositor draws the frame.
expect_equal "sway draws the frame (server-side decoration)" \
    "server_side 2 normal" \
    "$(grep -q 'zxdg_toplevel_decoration_v1[@#][0-9]*\.configure(2)' "$app_log" && echo server_side)$(
        ) $(view | jq -r '.current_border_width, .border' | paste -sd ' ')"

# The window geometry the program last declared: its client area and any frame
# it draws itself.
geometry() {
    sed -n 's/.*set_window_geometry(\([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\)).*/\1 \2 \3 \4/p' \
        "$app_log" | tail -n 1
}
expect_equal "the program draws no frame of its own" "0 0 $WIDTH $HEIGHT" "$(geometry)"

state() { # floating or not, fullscreen or not, and the client area sway shows
    view | jq -r '[.type, (.fullscreen_mode | tostring),
                   "\(.window_rect.width)x\(.window_rect.height)"] | join(" ")'
}
expect_equal "a floating window of ${WIDTH}x$HEIGHT" "floating_con 0 ${WIDTH}x$HEIGHT" "$(state)"

# --- what sway and the user do to the frame ---------------------------------------

# The right end of sway's title bar, where other desktops put their buttons.
title_end=$(view | jq -r '"\(.rect.x + .rect.width - 10) \(.rect.y + .deco_rect.height / 2 | floor)"')
# One row per thing done: what; how (a command run in this shell); what sway
# shows afterwards, or "-" where sway keeps the size it asked for around the
# program's smaller window (it centres it in a tile, and leaves a floating
# frame as large as it was resized to).
floating="floating_con 0 ${WIDTH}x$HEIGHT"
actions=(
    "a click on the right end of the title bar|mouse click $title_end|$floating"
    "sway's fullscreen key binding|keys -M logo f -m logo|$floating"
    "a fullscreen command|swaymsg -q \"[app_id=$APP_ID] fullscreen enable\"|$floating"
    "a resize command|swaymsg -q \"[app_id=$APP_ID] resize set 800 600\"|-"
    "tiling the window|swaymsg -q \"[app_id=$APP_ID] floating disable\"|-"
)
for row in "${actions[@]}"; do
    IFS='|' read -r what how want <<<"$row"
    mouse click $(client_at "${MERGE_CENTRE[@]}") # focus
    configures=$(grep -c 'xdg_surface[@#][0-9]*\.configure(' "$app_log")
    eval "$how"
    answered() {
        alive "$app_pid" || return 0
        (($(grep -c 'xdg_surface[@#][0-9]*\.configure(' "$app_log") > configures)) &&
            [[ $want == - || $(state) == "$want" ]]
    }
    poll 5 answered || true
    sleep 0.3
    # A program that took the configured size on draws itself at its own
    # again, a moment later: wait for that answer before reading it.
    own_size() { ! alive "$app_pid" || [[ $(geometry) == "0 0 $WIDTH $HEIGHT" ]]; }
    poll 5 own_size || true
    alive "$app_pid" || bail "$what leaves the program running"
    got="$(geometry), fullscreen $(view | jq -r .fullscreen_mode)"
    expect_equal "$what leaves the program running at ${WIDTH}x$HEIGHT, not fullscreen" \
        "0 0 $WIDTH $HEIGHT, fullscreen 0" "$got"
    if [[ $want != - ]]; then
        expect_equal "after $what sway shows the window as before" "$want" "$(state)"
    fi
done
# Back to a floating window of the program's size, and only then on: sway
# reports a change once the program has answered it or a while has passed.
swaymsg -q "[app_id=$APP_ID] floating enable"
# sway sizes a floating window with its frame.
frame=$(view | jq -r '"\(.rect.width - .window_rect.width) \(.rect.height - .window_rect.height + .deco_rect.height)"')
swaymsg -q "[app_id=$APP_ID] resize set $((WIDTH + ${frame% *})) $((HEIGHT + ${frame#* }))"
restored() { [[ $(state) == "$floating" ]]; }
poll 5 restored || bail "sway floats the window at ${WIDTH}x$HEIGHT again (shows $(state))"
sleep 0.5

# --- merging through the Wayland clipboard ---------------------------------------

spreadsheet_rows "$work/rows" "$work/merged-once"
pasted_rows "$work/rows" "$work/pasted"
# wl-copy keeps serving the rows from the background until the program's own
# copy takes the clipboard over.
wl-copy <"$work/rows" 2>>"$work/wl-copy.log"
poll 5 wayland_clipboard_holds "$work/rows" ||
    echo "# the pasted rows never showed up on the clipboard"
# Pasted into Text1, then copied straight back out of it. Keys wait for the
# paste, but on a loaded machine its "Pasting" dialog may be up before they
# arrive and take them: the copy is pressed again until the clipboard changes.
mouse click $(client_at "${TEXT1_CENTRE[@]}")
keys -M ctrl a v -m ctrl
rows_replaced() { ! wayland_clipboard_holds "$work/rows"; }
text1_copied() { keys -M ctrl a c -m ctrl && poll 3 rows_replaced; }
poll 30 text1_copied || echo "# the copy of Text1 never took the clipboard"
wayland_clipboard_after "$work/rows" "$work/copied-text1"
expect_same_text "Text1 takes the rows pasted from wl-copy" "$work/pasted" "$work/copied-text1"
mouse click $(client_at "${MERGE_CENTRE[@]}")
mouse click $(client_at "${TEXT2_CENTRE[@]}")
keys -M ctrl a c -m ctrl
wayland_clipboard_after "$work/copied-text1" "$work/copied"
expect_same_text "Merge puts the rows into Text2 without tabs, copied out through wl-paste" \
    "$work/merged-once" "$work/copied"

# --- copying Text2 out whole, in every text type offered --------------------------

# Every Wayland text type is UTF-8; the X11 names are wl-copy's, offered for
# programs that ask by them.
text_form() {
    case $1 in
    text/plain | 'text/plain;charset=utf-8' | UTF8_STRING) echo utf8 ;;
    esac
}
offered_types() { wl-paste --list-types 2>/dev/null || true; }
read_type() { timeout 60 wl-paste --no-newline --type "$1" >"$2" 2>/dev/null || true; }
click_box() {
    case $1 in
    text1) mouse click $(client_at "${TEXT1_CENTRE[@]}") ;;
    merge) mouse click $(client_at "${MERGE_CENTRE[@]}") ;;
    text2) mouse click $(client_at "${TEXT2_CENTRE[@]}") ;;
    esac
}
press() { # xdotool's key names, the few used here
    local key
    for key; do
        case $key in
        ctrl+*) keys -M ctrl "${key#ctrl+}" -m ctrl ;;
        *) keys -k "$key" ;;
        esac
    done
}
hold_clipboard() {
    printf x >"$work/one-byte"
    wl-copy --foreground <"$work/one-byte" 2>>"$work/wl-copy.log" &
    holder_pid=$!
    started+=("$holder_pid")
    poll 10 wayland_clipboard_holds "$work/one-byte" || echo "# the one-byte holder never held the clipboard"
}

expect_text2_copies "$owner" 'text/plain;charset=utf-8' text/plain

# --- closing -----------------------------------------------------------------------

# sway's kill asks the window to close, as its frame's close would.
swaymsg -q "[app_id=$APP_ID] kill"
expect_clean_exit "closing through sway ends the program" "$app_pid"

finish
