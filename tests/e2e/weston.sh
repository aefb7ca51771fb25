#!/usr/bin/env bash
# Drives the real ruvodavedor window natively on Wayland under weston, a
# compositor that, like GNOME's mutter, leaves the window frame to the program.
# Weston runs in a window of a private Xvfb, so xdotool gives it a real pointer
# and keyboard and ImageMagick photographs it; the program's Wayland traffic
# (WAYLAND_DEBUG) shows what it asks of the compositor.
#
# Pastes come from a clipboard owner of the test's own with a window (weston
# lets only a program with the keyboard take the clipboard) that answers late
# or dies halfway.
#
# Usage: weston.sh /path/to/ruvodavedor /path/to/focused_clipboard_owner
# Needs the Debian packages weston, xvfb, xdotool, imagemagick, wl-clipboard.
set -euo pipefail

if (($# != 2)) || [[ ! -x $1 || ! -x $2 ]]; then
    echo "usage: $0 /path/to/ruvodavedor /path/to/focused_clipboard_owner" >&2
    exit 2
fi
app=$(realpath "$1") owner=$(realpath "$2")
source "$(dirname "$0")/harness.sh"
source "$(dirname "$0")/slow-pastes.sh"
need_tools Xvfb:xvfb weston:weston xdotool:xdotool import:imagemagick convert:imagemagick \
    wl-copy:wl-clipboard wl-paste:wl-clipboard

readonly TITLE="KAVRO MERGER" WIDTH=445 HEIGHT=324 APP_ID=io.github.ruvodavedor.ruvodavedor
readonly TEXT1_CENTRE=(84 148) TEXT2_CENTRE=(332 152) MERGE_CENTRE=(212 100)

private_session
wayland_leaks_are_qts
start_xvfb 1024x768
# The socket lives in the private runtime folder, so its name cannot collide.
weston --backend=x11-backend.so --use-pixman --socket=wayland-e2e --width=800 --height=600 \
    --idle-time=0 >"$work/weston.log" 2>&1 &
started+=($!)
poll 20 test -S "$XDG_RUNTIME_DIR/wayland-e2e" || bail "weston started"
export WAYLAND_DISPLAY=wayland-e2e # for wl-copy and wl-paste

# --- the program, natively, with no X server in sight -------------------------

env -u DISPLAY WAYLAND_DEBUG=1 "$app" >"$app_log" 2>&1 &
app_pid=$!
started+=("$app_pid")
drawn() {
    alive "$app_pid" || bail "program kept running after start"
    grep -q 'wl_surface[@#][0-9]*\.attach(wl_buffer' "$app_log"
}
poll 15 drawn || bail "program drew its window"
surface=$(sed -n 's/.*get_xdg_surface(new id xdg_surface[@#][0-9]*, wl_surface[@#]\([0-9]*\)).*/\1/p' \
    "$app_log" | head -n 1)

requests() { grep -c -- "-> xdg_toplevel[@#][0-9]*\.$1" "$app_log" || true; }
expect_equal "title" 1 "$(grep -c -- "set_title(\"$TITLE\")" "$app_log")"
expect_equal "application id" 1 "$(grep -c -- "set_app_id(\"$APP_ID\")" "$app_log")"
# The window geometry is the client area and the frame the program draws
# around it, a border of one width on the sides and bottom and a title bar.
frame=
read_frame() {
    frame=$(sed -n 's/.*set_window_geometry(0, 0, \([0-9]*\), \([0-9]*\)).*/\1 \2/p' "$app_log" |
        tail -n 1)
    read -r frame_width frame_height <<<"$frame"
    border=$(((frame_width - WIDTH) / 2))
    title_height=$((frame_height - HEIGHT - border))
}
read_frame
if ((border >= 0 && title_height > border)); then
    ok "the program frames the window itself: a ${title_height}px title bar, ${border}px border"
else
    bail "the program frames the window itself (window geometry $frame)"
fi
# xdg-shell measures the sizes a window declares the way it measures the
# window geometry, so both are the whole framed window.
expect_equal "minimum size is the window geometry" 1 \
    "$(grep -c -- "set_min_size($frame_width, $frame_height)" "$app_log")"
expect_equal "maximum size is the window geometry" 1 \
    "$(grep -c -- "set_max_size($frame_width, $frame_height)" "$app_log")"

# Weston places windows at random. The pointer finds it: the compositor tells
# the program where on its surface the pointer is.
pointer_over_window() { # X Y -> hit_left, hit_top: the window's place, if over it
    local mark hit lx ly
    mark=$(wc -l <"$app_log")
    xdotool mousemove "$1" "$2"
    sleep 0.2
    hit=$(tail -n "+$((mark + 1))" "$app_log" | sed -n \
        -e "s/.*wl_pointer[@#][0-9]*\.enter([0-9]*, wl_surface[@#]$surface, \([0-9.-]*\), \([0-9.-]*\)).*/\1 \2/p" \
        -e "s/.*wl_pointer[@#][0-9]*\.motion([0-9]*, \([0-9.-]*\), \([0-9.-]*\)).*/\1 \2/p" |
        tail -n 1)
    [[ -n $hit ]] || return 1
    read -r lx ly <<<"$hit"
    hit_left=$(($1 - ${lx%.*})) hit_top=$(($2 - ${ly%.*}))
}
# On a busy machine the program may log an earlier move's event only after
# the next move, which then seems to hit: a place counts once a second point,
# in the middle of where the window would be, finds it there too.
locate_window() {
    local x y guess_left guess_top
    for _ in 1 2 3; do
        for y in 60 200 340 480 590; do
            for x in 60 260 460 660 790; do
                pointer_over_window "$x" "$y" || continue
                guess_left=$hit_left guess_top=$hit_top
                pointer_over_window $((guess_left + frame_width / 2)) \
                    $((guess_top + frame_height / 2)) || continue
                if ((hit_left == guess_left && hit_top == guess_top)); then
                    left=$hit_left top=$hit_top
                    return 0
                fi
            done
        done
    done
    return 1
}
# Weston's X11 backend moves its pointer by the X pointer's steps, and takes
# its place anew only when the X pointer enters weston's window: started off
# it, weston's pointer is where the X pointer is.
xdotool mousemove 1020 760
locate_window || bail "found the window on weston's screen"

client_click() { # X Y in the client area
    xdotool mousemove $((left + border + $1)) $((top + title_height + $2)) click 1
}

# --- the title bar ---------------------------------------------------------------

# Weston draws the pointer into its picture, and a pointer resting on the
# window may bring up a tooltip: both go off weston's screen first.
xdotool mousemove 1020 760
steady_screenshot "$work/screen.ppm" || echo "# the screen kept changing"
expect_own_title_bar "$work/screen.ppm" "$left" "$top" "$frame_width" "$title_height"

# Where a stock frame draws its maximize button, three button widths left of
# the window's right edge.
xdotool mousemove $((left + frame_width - 40)) $((top + title_height / 2)) click 1
sleep 0.5
check "a click where a maximize button would be leaves the program running" alive "$app_pid"
expect_equal "the program never asks to be maximized or minimized" 0 \
    "$(($(requests set_maximized) + $(requests set_minimized)))"

# --- what the compositor does to the window ------------------------------------

# Waits for weston's last word (a configure) and the program's answer to it.
settled() {
    local last_configure last_ack
    alive "$app_pid" || return 0
    last_configure=$(grep -n 'xdg_surface[@#][0-9]*\.configure(' "$app_log" | tail -n 1 | cut -d: -f1)
    last_ack=$(grep -n -- '-> xdg_surface[@#][0-9]*\.ack_configure(' "$app_log" | tail -n 1 | cut -d: -f1)
    ((last_ack > last_configure)) && sleep 0.5
}
# The geometry weston last agreed to, in the last configure: 0 x 0 means the
# program's own size.
last_configured_size() {
    sed -n 's/.*xdg_toplevel[@#][0-9]*\.configure(\([0-9]*\), \([0-9]*\),.*/\1x\2/p' "$app_log" |
        tail -n 1
}
# One row per thing done to the frame: what, and the keys or pointer moves
# weston binds it to.
actions=(
    "weston's maximize shortcut|key super+shift+m"
    "weston's fullscreen shortcut|key super+shift+f"
    "a resize by weston's Super+right-drag|keydown super mousedown 3 mousemove_relative 150 120 mousemove_relative 30 30 mouseup 3 keyup super"
)
for row in "${actions[@]}"; do
    what=${row%%|*}
    read -r -a keys <<<"${row#*|}"
    client_click "${MERGE_CENTRE[@]}" # focus, and the pointer over the window
    configures=$(grep -c 'xdg_surface[@#][0-9]*\.configure(' "$app_log")
    xdotool "${keys[@]}"
    changed() { (($(grep -c 'xdg_surface[@#][0-9]*\.configure(' "$app_log") > configures)); }
    poll 5 changed || true
    poll 10 settled || true
    if ! alive "$app_pid"; then
        bail "$what leaves the program running"
    fi
    read_frame
    size=$(last_configured_size)
    if [[ $frame == "$((WIDTH + 2 * border)) $((HEIGHT + title_height + border))" &&
        ($size == 0x0 || $size == "${frame_width}x$frame_height") ]]; then
        ok "$what leaves the program running at ${WIDTH}x$HEIGHT in its frame"
    else
        not_ok "$what leaves the program running at ${WIDTH}x$HEIGHT in its frame"
        echo "# window geometry $frame, last configured size $size"
    fi
    locate_window || bail "found the window again after $what"
done

# --- merging through the Wayland clipboard -------------------------------------

spreadsheet_rows "$work/rows" "$work/merged-once"
pasted_rows "$work/rows" "$work/pasted"
# wl-copy keeps serving the rows from the background until the program's own
# copy takes the clipboard over.
wl-copy <"$work/rows" 2>>"$work/wl-copy.log"
poll 5 wayland_clipboard_holds "$work/rows" ||
    echo "# the pasted rows never showed up on the clipboard"
# Pasted into Text1, then copied straight back out of it.
client_click "${TEXT1_CENTRE[@]}"
xdotool key ctrl+a ctrl+v ctrl+a ctrl+c
wayland_clipboard_after "$work/rows" "$work/copied-text1"
expect_same_text "Text1 takes the rows pasted from wl-copy" "$work/pasted" "$work/copied-text1"
client_click "${MERGE_CENTRE[@]}"
client_click "${TEXT2_CENTRE[@]}"
xdotool key ctrl+a ctrl+c
wayland_clipboard_after "$work/copied-text1" "$work/copied"
expect_same_text "Merge puts the rows into Text2 without tabs, copied out through wl-paste" \
    "$work/merged-once" "$work/copied"

# --- pasting from slow owners ------------------------------------------------------

click_box() { # text1|merge|text2
    local -n centre=${1^^}_CENTRE
    client_click "${centre[@]}"
}
press() { xdotool key "$@"; }
expect_slow_pastes message

# --- closing through the frame's close button ------------------------------------

xdotool mousemove $((left + frame_width - 16)) $((top + title_height / 2)) click 1
expect_clean_exit "the close button ends the program" "$app_pid"

# --- beside an X server ----------------------------------------------------------

# With DISPLAY set as well, as in a desktop session with Xwayland, the program
# stays on Wayland; a user's QT_QPA_PLATFORM still decides.
for row in "Wayland||wayland" "X11 when QT_QPA_PLATFORM=xcb asks|QT_QPA_PLATFORM=xcb|x11"; do
    IFS='|' read -r what setting want <<<"$row"
    log=$work/beside-x.log
    env ${setting:+"$setting"} WAYLAND_DEBUG=1 "$app" >"$log" 2>&1 &
    pid=$!
    started+=("$pid")
    on_x11() { xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; }
    on_wayland() { grep -q "set_title(\"$TITLE\")" "$log"; }
    shown() { on_x11 || on_wayland; }
    poll 15 shown || true
    got=none
    on_wayland && got=wayland
    on_x11 && got=x11
    expect_equal "with DISPLAY set too, the window opens on $what" "$want" "$got"
    kill "$pid" 2>/dev/null || true
done

finish
