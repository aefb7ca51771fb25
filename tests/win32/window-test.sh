#!/usr/bin/env bash
# Drives the real ruvodavedor.exe under Wine the way a person does: keyboard,
# mouse, clipboard and closing, on a private X server with a window manager.
# What the clipboard cannot carry exactly (Wine turns a lone LF into CR LF on
# the way in and CR LF into LF on the way out) is read from the boxes
# themselves by form_probe.exe, which runs in the same Wine prefix.
#
# Usage: window-test.sh ruvodavedor.exe form_probe.exe EMULATOR...
# where EMULATOR runs a Windows program (cmake/toolchains/wine-emulator.sh PREFIX).
# Needs the Debian packages wine, wine64, xvfb, openbox, xdotool, xclip,
# x11-utils and imagemagick.
set -euo pipefail

if (($# < 3)); then
    echo "usage: $0 ruvodavedor.exe form_probe.exe EMULATOR..." >&2
    exit 2
fi
app=$(realpath "$1")
probe_exe=$(realpath "$2")
shift 2
emulator=("$@")

# The window's geometry in client pixels at 96 DPI.
readonly TITLE="KAVRO MERGER"
readonly TEXT1_CENTRE=(84 148) TEXT2_CENTRE=(332 152) MERGE_CENTRE=(212 100)

# shellcheck source=../e2e/harness.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/harness.sh"
need_tools Xvfb:xvfb openbox:openbox xdotool:xdotool xclip:xclip xprop:x11-utils \
    xwininfo:x11-utils convert:imagemagick import:imagemagick iconv:libc-bin
app_pid=

stop_wine() { # ends every program of the prefix and the server that ties them to this display
    "${emulator[@]}" wineserver -k >/dev/null 2>&1 || true
    "${emulator[@]}" wineserver -w >/dev/null 2>&1 || true
}
before_cleanup() { stop_wine; }

# One UTF-16 unit per line of a UTF-16LE file, so that a diff names exactly
# the units that differ.
code_points() {
    od -An -tx2 -v -w2 "$1" | awk '{ printf "U+%s\n", toupper($1) }'
}

utf16() { iconv -f UTF-8 -t UTF-16LE; }
probe() { "${emulator[@]}" "$probe_exe" "$@" 2>>"$work/probe.log"; }

# box_holds BOX FILE: whether the box's text is exactly FILE's UTF-16LE.
box_holds() {
    probe "text$1" >"$work/box" && cmp -s "$work/box" "$2"
}
# expect_box NAME BOX FILE: waits a little for the box to reach FILE's text.
expect_box() {
    poll 10 box_holds "$2" "$3" || true
    expect_same_text "$1" "$3" "$work/box"
}

# --- a private desktop -------------------------------------------------------

# Super+Q is the window manager's own Close, as its close button would do;
# Alt+F4 is left to the program, where Windows handles it.
private_session
start_xvfb 1024x768
start_openbox '<keybind key="W-q"><action name="Close"/></keybind>'

# Whatever of the prefix still runs belongs to another display.
stop_wine

# The screen's DPI as Windows programs see it; empty for Wine's 96.
readonly DPI_KEY='HKCU\Control Panel\Desktop'
set_dpi() {
    if [[ -n $1 ]]; then
        "${emulator[@]}" reg add "$DPI_KEY" /v LogPixels /t REG_DWORD /d "$1" /f
    else
        "${emulator[@]}" reg delete "$DPI_KEY" /v LogPixels /f
    fi >/dev/null 2>&1 || true
}
set_dpi ""

start_app() {
    "${emulator[@]}" "$app" >>"$work/app.log" 2>&1 &
    app_pid=$!
    started+=("$app_pid")
    find_window() {
        alive "$app_pid" || bail "program kept running after start"
        win=$(xdotool search --onlyvisible --name "^$TITLE\$" 2>/dev/null | head -n 1)
        [[ -n $win ]]
    }
    win=
    # A new prefix sets up its desktop on the first window, which takes a while.
    poll 90 find_window || bail "program showed a window"
    poll 10 probe layout >/dev/null || bail "form_probe found the window"
}

# expect_exit NAME: the program ends within a few seconds with status 0.
expect_exit() {
    gone() { ! alive "$app_pid"; }
    if poll 10 gone; then
        local status=0
        wait "$app_pid" || status=$?
        expect_equal "$1" 0 "$status"
    else
        not_ok "$1"
        echo "# still running"
    fi
}

click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }
focus_is() { [[ $(probe layout | sed -n 's/^focus //p') == "$1" ]]; }

start_app

# --- the window as it was built ------------------------------------------------

expect_equal "window, controls and their settings" "\
form class=ruvodavedor.Form1 caption=1 sysmenu=1 minimizebox=0 maximizebox=0 thickframe=0
title $TITLE
client 445 324
Text1 at 24 16 121 265 tabstop=1 multiline=1 hscroll=1 vscroll=1 wantreturn=1 limit=4294967295
Text2 at 272 16 121 273 tabstop=1 multiline=1 hscroll=1 vscroll=1 wantreturn=1 limit=4294967295
Command1 at 176 88 73 25 tabstop=1 text=Merge default=0
focus Text1
dpi window=96 monitor=96 system=96 awareness=2" "$(probe layout)"

client_size=$(xwininfo -id "$win" | awk '/^  Width:/ {w = $2} /^  Height:/ {h = $2} END {print w "x" h}')
expect_equal "client area on screen" 445x324 "$client_size"
hints=$(xprop -id "$win" -notype WM_NORMAL_HINTS)
expect_equal "size hints hold the window at its size" "445x324 445x324" \
    "$(sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p' <<<"$hints") $(
        sed -n 's/.*maximum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p' <<<"$hints")"
icon_sizes=$(xprop -id "$win" _NET_WM_ICON 2>/dev/null |
    sed -n 's/.*Icon (\([0-9]*\) x \([0-9]*\)):.*/\1x\2/p' | sort -n | tr '\n' ' ')
expect_equal "window icon images reach the window manager" "16x16 32x32 " "$icon_sizes"

# Each control's outermost pixels are drawn where the layout puts them and the
# window's background shows just outside: x y and whether the pixel is the
# background (bg) or part of a control (control).
import -window "$win" "$work/window.png"
convert "$work/window.png" -depth 8 txt:- >"$work/pixels.txt"
pixel() { awk -v at="$1,$2:" '$1 == at { print $3; exit }' "$work/pixels.txt"; }
background=$(pixel 4 4)
pixel_table="\
23 150 bg
24 150 control
144 150 control
145 150 bg
84 15 bg
84 16 control
84 280 control
84 281 bg
271 150 bg
272 150 control
392 150 control
393 150 bg
332 288 control
332 289 bg
175 100 bg
176 100 control
248 100 control
249 100 bg
212 87 bg
212 88 control
212 112 control
212 113 bg"
wrong=()
while read -r x y want; do
    colour=$(pixel "$x" "$y")
    got=control
    [[ $colour == "$background" ]] && got=bg
    [[ $got == "$want" ]] || wrong+=("($x,$y) is $got ($colour), expected $want")
done <<<"$pixel_table"
if ((${#wrong[@]} == 0)); then
    ok "controls drawn at their places"
else
    not_ok "controls drawn at their places"
    printf '%s\n' "${wrong[@]}" | note
fi

# --- tooltips ------------------------------------------------------------------

# A tooltip shows once the pointer has rested on its control, and hides for
# good a few seconds later: each try comes from outside the boxes afresh.
hover_shows() { # X Y TEXT
    xdotool mousemove --window "$win" 84 281 sleep 0.2 \
        mousemove --window "$win" "$1" "$2" sleep 0.2 mousemove_relative 1 1
    shown=$(probe tooltip)
    [[ $shown == "$3" ]]
}
for row in "Text1 84 148 Paste excel here" "Text2 332 152 Merged data here"; do
    read -r box x y text <<<"$row"
    shown=
    poll 30 hover_shows "$x" "$y" "$text" || true
    expect_equal "tooltip of $box" "$text" "$shown"
done

# --- keyboard ------------------------------------------------------------------

poll 10 focus_is Text1 || true
printf 'Typed 42' | utf16 >"$work/typed"
xdotool type --delay 20 "Typed 42"
expect_box "typing at start lands in Text1" 1 "$work/typed"

xdotool key Return
xdotool type --delay 20 "x"
printf 'Typed 42\r\nx' | utf16 >"$work/typed-line"
expect_box "Enter in a box starts a new line" 1 "$work/typed-line"
: >"$work/empty"
expect_box "... and does not press Merge" 2 "$work/empty"

xdotool key Escape
sleep 0.5
xdotool type --delay 20 "y"
printf 'Typed 42\r\nxy' | utf16 >"$work/typed-escape"
expect_box "Escape in a box neither closes the window nor clears the box" 1 "$work/typed-escape"

xdotool key ctrl+a
xdotool type --delay 20 "z"
printf 'z' | utf16 >"$work/typed-all"
expect_box "Ctrl+A selects all of a box" 1 "$work/typed-all"

focus_order=()
for key in Tab Tab Tab shift+Tab shift+Tab; do
    xdotool key "$key"
    sleep 0.3
    focus_order+=("$(probe layout | sed -n 's/^focus //p')")
done
expect_equal "Tab and Shift+Tab move along the tab order" \
    "Text2 Command1 Text1 Command1 Text2" "${focus_order[*]}"

# --- merging ---------------------------------------------------------------------

# Focus is in Text2; Tab reaches the button, where Enter presses it.
xdotool key Tab
sleep 0.3
xdotool key Return
printf 'z' | utf16 >"$work/merged-z"
expect_box "Enter on the focused Merge button merges a tab-free Text1 as it is" 2 "$work/merged-z"

# The shared spreadsheet rows: CR LF, lone CR, bare LF and the hard characters.
spreadsheet_rows "$work/rows" "$work/rows-merged"
# What Windows receives: every lone LF preceded by a CR.
perl -0777 -pe 's/(?<!\r)\n/\r\n/g' "$work/rows" >"$work/rows-windows"
{ printf 'z'; tr -d '\t' <"$work/rows-windows"; } | utf16 >"$work/merged-once"
{ printf 'z'; tr -d '\t' <"$work/rows-windows"; tr -d '\t' <"$work/rows-windows"; } |
    utf16 >"$work/merged-twice"

xclip -quiet -selection clipboard -t UTF8_STRING -i "$work/rows" >/dev/null 2>&1 &
started+=($!)
click "${TEXT1_CENTRE[@]}"
xdotool key ctrl+a ctrl+v
utf16 <"$work/rows-windows" >"$work/pasted"
expect_box "pasted rows land in Text1 as Windows received them" 1 "$work/pasted"
click "${MERGE_CENTRE[@]}"
expect_box "Merge appends the pasted rows to Text2 without tabs, every other character intact" \
    2 "$work/merged-once"
click "${MERGE_CENTRE[@]}"
expect_box "a second Merge appends the same text again" 2 "$work/merged-twice"
expect_box "... and leaves Text1 as it was" 1 "$work/pasted"

click "${TEXT2_CENTRE[@]}"
xdotool key ctrl+z
expect_box "Ctrl+Z in Text2 takes back exactly the last merge" 2 "$work/merged-once"

# Out through the clipboard: Wine hands CR LF over as LF.
click "${TEXT2_CENTRE[@]}"
xdotool key ctrl+a ctrl+c
copied_is() {
    timeout 2 xclip -o -selection clipboard -t UTF8_STRING >"$work/copied" 2>/dev/null &&
        cmp -s "$work/copied" "$1"
}
{ printf 'z'; tr -d '\t' <"$work/rows-windows" | perl -0777 -pe 's/\r\n/\n/g'; } >"$work/copied-want"
poll 10 copied_is "$work/copied-want" || true
utf16 <"$work/copied-want" >"$work/copied-want16"
utf16 <"$work/copied" >"$work/copied16" || true
expect_same_text "Text2 copies out through the clipboard" "$work/copied-want16" "$work/copied16"

# A hand edit of Text2 survives the next merge.
xdotool key ctrl+End
xdotool type --delay 20 "hand"
click "${MERGE_CENTRE[@]}"
{ printf 'z'; tr -d '\t' <"$work/rows-windows"; printf 'hand'; tr -d '\t' <"$work/rows-windows"; } |
    utf16 >"$work/merged-hand"
expect_box "a hand edit of Text2 survives the next merge" 2 "$work/merged-hand"

# Characters held exactly, read from the boxes: each case is set into Text1
# as it stands, merged, and must come out at the end of Text2 unit for unit.
# name | Text1 (printf %b)
exact_table="\
cr_lf|a\tb\r\nc\td
lone_lf|a\tb\nc
lone_cr|a\tb\rc
no_break_space|1\u00a0000\tEUR
line_and_paragraph_separators|line\u2028sep\tpara\u2029sep
emoji_with_joiners|\U0001F469\u200D\U0001F4BB\t\U0001F44D\U0001F3FD\t\U0001F1FA\U0001F1F8
combining_marks|e\u0301\to\u0308\u0332
right_to_left|\u200F\u0645\u0631\u062D\u0628\u0627\t\u05E9\u05DC\u05D5\u05DD"
cp "$work/merged-hand" "$work/expected2"
while IFS='|' read -r name text; do
    printf '%b' "$text" | utf16 >"$work/case"
    probe set1 <"$work/case"
    printf '%b' "$text" | tr -d '\t' | utf16 >>"$work/expected2"
    click "${MERGE_CENTRE[@]}"
    expect_box "held exactly: $name" 2 "$work/expected2"
    # Later cases start from what Text2 really holds, so one fault shows once.
    cp "$work/box" "$work/expected2"
done <<<"$exact_table"

# An empty Text1 changes nothing.
probe set1 </dev/null
click "${MERGE_CENTRE[@]}"
sleep 0.5
expect_box "Merge with Text1 empty leaves Text2 alone" 2 "$work/expected2"

# --- closing ---------------------------------------------------------------------

click "${TEXT1_CENTRE[@]}"
xdotool key alt+F4
expect_exit "Alt+F4 ends the program at once with status 0"

# At twice the DPI everything is twice the size, the font included: the size
# for the DPI of the monitor the window is on, as the manifest asks (awareness
# 2, per monitor). Wine 8 gives its monitors the system's DPI from the
# registry; Wine 10 keeps them at 96 and sets only the system's.
stop_wine
set_dpi 192
start_app
layout=$(probe layout)
read -r monitor_dpi awareness < <(sed -n 's/^dpi .* monitor=\([0-9]*\) .* awareness=\([0-9]*\)$/\1 \2/p' <<<"$layout")
expect_equal "at 192 DPI the program takes each monitor's DPI, as its manifest asks" 2 "$awareness"
if [[ $monitor_dpi != 192 ]]; then
    echo "# Wine keeps the monitor at ${monitor_dpi:-no} DPI: $(grep '^dpi' <<<"$layout")"
fi
at_dpi() { echo $(($1 * monitor_dpi / 96)); }
expect_equal "at 192 DPI the window and its controls scale to the monitor's ${monitor_dpi:-?} DPI" "\
client $(at_dpi 445) $(at_dpi 324)
Text1 at $(at_dpi 24) $(at_dpi 16) $(at_dpi 121) $(at_dpi 265)
Text2 at $(at_dpi 272) $(at_dpi 16) $(at_dpi 121) $(at_dpi 273)
Command1 at $(at_dpi 176) $(at_dpi 88) $(at_dpi 73) $(at_dpi 25)
focus Text1" "$(sed -n '/^client\|^focus/p; s/^\([A-Za-z0-9]* at [0-9 ]*[0-9]\) .*/\1/p' <<<"$layout")"
xdotool type --delay 20 "unsaved"
xdotool key super+q
expect_exit "the window manager's Close ends the program at once with status 0"
stop_wine
set_dpi ""

finish
