#!/usr/bin/env bash
# Drives the real ruvodavedor window the way a person does: keyboard, mouse,
# clipboard and the window manager's close command, on a private X server so
# that nothing of the caller's desktop is touched or leaks in.
#
# Usage: end-to-end.sh /path/to/ruvodavedor
# Needs the Debian packages xvfb, openbox, xdotool, xclip and x11-utils.
set -euo pipefail

if (($# != 1)) || [[ ! -x $1 ]]; then
    echo "usage: $0 /path/to/ruvodavedor" >&2
    exit 2
fi
app=$(realpath "$1")

missing=()
for need in Xvfb:xvfb openbox:openbox xdotool:xdotool xclip:xclip xprop:x11-utils xwininfo:x11-utils; do
    command -v "${need%%:*}" >/dev/null || missing+=("${need#*:}")
done
if ((${#missing[@]})); then
    echo "missing tools; install with: apt-get install ${missing[*]}" >&2
    exit 2
fi

# Window geometry, in client-area pixels, as laid out in the program's form.
readonly TITLE="KAVRO MERGER" SIZE=445x324
readonly TEXT1_CENTRE=(84 148) TEXT2_CENTRE=(332 152) MERGE_CENTRE=(212 100)

work=$(mktemp -d)
started=() # background processes, ended in reverse order on exit
passed=0 failed=0

alive() { # a reaped or zombie process counts as gone
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    [[ ${stat##*") "} != Z* ]]
}

cleanup() {
    local status=$? i pid
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do
        pid=${started[i]}
        kill "$pid" 2>/dev/null || true
        for _ in {1..30}; do alive "$pid" || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

# poll SECONDS COMMAND...: retries COMMAND until it succeeds or time runs out.
poll() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

ok() { echo "ok - $1"; passed=$((passed + 1)); }
not_ok() { echo "not ok - $1"; failed=$((failed + 1)); }
note() { sed 's/^/#   /'; }
summary() { echo "$passed passed, $failed failed"; }

bail() {
    not_ok "$1"
    [[ -s $work/app.log ]] && { echo "# program output:"; tail -n 20 "$work/app.log" | note; }
    summary
    exit 1
}

expect_equal() { # NAME WANT GOT
    if [[ $3 == "$2" ]]; then ok "$1"; else not_ok "$1"; echo "# want '$2', got '$3'"; fi
}

# One code point per line, so that a diff names exactly the characters that changed.
code_points() {
    perl -e 'local $/; my $s = <STDIN>; utf8::decode($s);
             printf "U+%04X\n", ord for split //, $s' <"$1"
}

expect_same_text() { # NAME EXPECTED-FILE ACTUAL-FILE
    if cmp -s "$2" "$3"; then
        ok "$1"
        return
    fi
    not_ok "$1"
    echo "# characters that differ (- expected, + came back), by position in the expected text:"
    diff -U0 <(code_points "$2") <(code_points "$3") | tail -n +3 | awk '
        /^@@/ { if (h) print h; split($2, at, ","); h = "at " substr(at[1], 2) ":"; next }
        { h = h " " $0 }
        END { if (h) print h }' | note || true
    echo "# expected bytes:"
    od -An -tx1 "$2" | note
    echo "# bytes that came back:"
    od -An -tx1 "$3" | note
}

# --- a private desktop -------------------------------------------------------

export HOME=$work/home XDG_RUNTIME_DIR=$work/run
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY XAUTHORITY WAYLAND_DISPLAY SESSION_MANAGER QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE \
    QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI
# A bus address that cannot connect keeps the program off the caller's session bus.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/no-bus
export LC_ALL=C.UTF-8

: >"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp -noreset \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
started+=($!)
poll 10 grep -q '^[0-9]' "$work/display" || bail "Xvfb started"
display=$(head -n 1 "$work/display")
export DISPLAY=":$display"

# Alt+F4 is bound here rather than relying on the distribution's openbox defaults.
cat >"$work/rc.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew></focus>
  <keyboard><keybind key="A-F4"><action name="Close"/></keybind></keyboard>
</openbox_config>
EOF
openbox --config-file "$work/rc.xml" --sm-disable >"$work/openbox.log" 2>&1 &
started+=($!)
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
poll 10 wm_ready || bail "openbox took charge of the display"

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

# Rows as a spreadsheet puts them on the clipboard: cells split by TAB, rows
# ended by CR LF, a lone CR, a bare LF, and a last row ended by nothing at all.
rows=(
    'plain\tascii\t  spaced  \r\n'
    'caf\xc3\xa9\t1\xc2\xa0000\tline\xe2\x80\xa8sep\r\n'             # e-acute, no-break space, U+2028
    '\xf0\x9f\x98\x80\te\xcc\x81\t\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\r' # U+1F600, e + combining acute, Hebrew
    '\xef\xbb\xbfbom\t\xef\xbf\xbc\tpara\xe2\x80\xa9sep\n'            # U+FEFF, U+FFFC, U+2029
    '\xe2\x80\x8f\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7\tzw\xe2\x80\x8bsp\tnel\xc2\x85\n' # RLM + Arabic, U+200B, U+0085
    '\xef\xb7\x90\xef\xb7\x91\t\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb\tvt\vff\f\t\t' # U+FDD0/FDD1, ZWJ sequence, VT, FF
)
printf '%b' "${rows[@]}" >"$work/rows"
tr -d '\t' <"$work/rows" | perl -0777 -pe 's/\r\n?/\n/g' >"$work/merged-once"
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

# --- closing -------------------------------------------------------------------

# Alt+F4 makes openbox send WM_DELETE_WINDOW, as its close button would.
xdotool key alt+F4
gone() { ! alive "$1"; }
if poll 5 gone "$app_pid"; then
    status=0
    wait "$app_pid" || status=$?
    expect_equal "closing through the window manager exits with status 0" 0 "$status"
else
    not_ok "closing through the window manager ends the program"
    echo "# still running; its windows now:"
    for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
        xdotool getwindowname "$w" | note
    done
fi

summary
((failed == 0))
