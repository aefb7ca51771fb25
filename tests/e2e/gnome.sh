#!/usr/bin/env bash
# Drives the real ruvodavedor window natively on Wayland under GNOME Shell,
# which leaves window frames to the programs. GNOME Shell runs headless with a
# virtual monitor, in a session mode of the test's own that opens the shell's
# D-Bus Eval and Screenshot interfaces (its "unsafe mode"): Eval gives the
# shell's own view of the window, sends maximize, fullscreen and resize, and
# plugs in a virtual pointer; Screenshot photographs what is on the screen.
# GNOME Shell will not run as root, so as root it runs as a system user made
# for the purpose, under a session bus of its own that also serves as its
# system bus.
#
# Pastes come from a clipboard owner of the test's own with a window (mutter
# lets only a program with the keyboard take the clipboard) that answers late
# or dies halfway; the boxes are read back through the same program.
#
# Usage: gnome.sh /path/to/ruvodavedor /path/to/focused_clipboard_owner
# Needs the Debian packages gnome-shell, xwayland, dbus-daemon, imagemagick, jq, xvfb and xdotool.
set -euo pipefail

if (($# != 2)) || [[ ! -x $1 || ! -x $2 ]]; then
    echo "usage: $0 /path/to/ruvodavedor /path/to/focused_clipboard_owner" >&2
    exit 2
fi
app=$(realpath "$1") owner=$(realpath "$2")
source "$(dirname "$0")/harness.sh"
need_tools gnome-shell:gnome-shell Xwayland:xwayland dbus-run-session:dbus-daemon gdbus:libglib2.0-bin \
    convert:imagemagick compare:imagemagick import:imagemagick jq:jq Xvfb:xvfb xdotool:xdotool

readonly TITLE="KAVRO MERGER" WIDTH=445 HEIGHT=324 APP_ID=io.github.ruvodavedor.ruvodavedor

private_session
wayland_leaks_are_qts
test_user

# --- GNOME Shell, with its Eval and Screenshot interfaces open -------------------

# A session mode of the test's own: the ordinary user session plus an
# extension that turns unsafe mode on, for shells that have no option for it.
share=$work/share
mkdir -p "$share/gnome-shell/modes" "$share/gnome-shell/extensions/test-hooks@ruvodavedor"
cat >"$share/gnome-shell/modes/ruvodavedor-test.json" <<'EOF'
{ "parentMode": "user", "enabledExtensions": ["test-hooks@ruvodavedor"] }
EOF
shell_version=$(gnome-shell --version | sed -n 's/^GNOME Shell \([0-9]*\).*/\1/p')
cat >"$share/gnome-shell/extensions/test-hooks@ruvodavedor/metadata.json" <<EOF
{ "uuid": "test-hooks@ruvodavedor", "name": "Test hooks",
  "description": "Opens the shell's D-Bus Eval and Screenshot for end-to-end tests",
  "shell-version": ["$shell_version"] }
EOF
if ((shell_version >= 45)); then
    cat >"$share/gnome-shell/extensions/test-hooks@ruvodavedor/extension.js" <<'EOF'
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';
export default class TestHooks extends Extension {
    enable() { global.context.unsafe_mode = true; }
    disable() { global.context.unsafe_mode = false; }
}
EOF
else
    cat >"$share/gnome-shell/extensions/test-hooks@ruvodavedor/extension.js" <<'EOF'
function init() {
    return {
        enable() { global.context.unsafe_mode = true; },
        disable() { global.context.unsafe_mode = false; },
    };
}
EOF
fi

readonly SOCKET=wayland-gnome
start_desktop "$work/gnome-shell.log" "$SOCKET" XDG_DATA_DIRS="$share:/usr/share" -- \
    gnome-shell --headless --wayland --virtual-monitor 1280x800 \
    --mode=ruvodavedor-test --wayland-display="$SOCKET"
shell_pid=$desktop_pid

# eval JAVASCRIPT: runs it in the shell and prints its value (a string, or
# JSON), or fails.
eval_js() {
    local reply value
    reply=$("${as_user[@]}" env DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
        gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.gnome.Shell.Eval "$1" 2>/dev/null) || return 1
    [[ $reply == "(true, "* ]] || return 1
    value=${reply#"(true, '"}
    value=${value%"')"}
    # Eval answers in JSON: strings come quoted.
    jq -r . <<<"$value" 2>/dev/null || echo "$value"
}
shell_ready() {
    alive "$shell_pid" || bail "GNOME Shell kept running"
    [[ $(eval_js 'global.context.unsafe_mode && !Main.layoutManager._startingUp') == true ]]
}
poll 60 shell_ready || { tail -n 20 "$work/gnome-shell.log" | note; bail "GNOME Shell started with its Eval open"; }
# Xwayland's display and the key to it, which programs in a GNOME session are given.
xwayland_display=$(eval_js 'imports.gi.GLib.getenv("DISPLAY") || ""')
xwayland_key=$(eval_js 'imports.gi.GLib.getenv("XAUTHORITY") || ""')
[[ -n $xwayland_display ]] || bail "GNOME Shell runs Xwayland"

# The overview GNOME opens at start and its banners (one says that unsafe mode
# is on) would cover windows, and its animations would be photographed half way.
eval_js 'Main.overview.hide(); Main.messageTray.bannerBlocked = true;
    new imports.gi.Gio.Settings({schema_id: "org.gnome.desktop.interface"})
        .set_boolean("enable-animations", false); ""' >/dev/null

# A pointer of the test's own, which the shell takes for a real one.
eval_js 'const {Clutter} = imports.gi;
    global.ruvodavedorPointer = Clutter.get_default_backend().get_default_seat()
        .create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE); ""' >/dev/null ||
    bail "a virtual pointer plugged into the shell"
# And a keyboard.
eval_js 'const {Clutter} = imports.gi;
    global.ruvodavedorKeyboard = Clutter.get_default_backend().get_default_seat()
        .create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE); ""' >/dev/null ||
    bail "a virtual keyboard plugged into the shell"
# keys KEY...: each a key pressed and let go, or a chord such as Control_L+v
# (Clutter's key names), its keys pressed in order and let go in reverse.
keys() {
    local chord key events k i
    for chord in "$@"; do
        IFS=+ read -r -a key <<<"$chord"
        events=""
        for k in "${key[@]}"; do
            events+="k.notify_keyval(t(), Clutter.KEY_$k, Clutter.KeyState.PRESSED);"
        done
        for ((i = ${#key[@]} - 1; i >= 0; i--)); do
            events+="k.notify_keyval(t(), Clutter.KEY_${key[i]}, Clutter.KeyState.RELEASED);"
        done
        eval_js "const {Clutter, GLib} = imports.gi; const k = global.ruvodavedorKeyboard;
            const t = () => GLib.get_monotonic_time() - 100000; $events \"\"" >/dev/null
    done
}

# pointer move|click|double-click|right-click X Y [LOG] (screen pixels): with the
# protocol log of the program under the pointer, the buttons wait until that
# program has heard the pointer arrive; under load the shell may take a while
# to move its pointer focus, and a press before that goes to what was under
# the pointer before.
pointer() {
    local clicks=0 log=${4:-} mark=0
    case $1 in click | right-click) clicks=1 ;; double-click) clicks=2 ;; esac
    [[ -z $log ]] || mark=$(wc -l <"$log")
    # Stamped in the recent past: mutter refuses to move the focus back in
    # time behind an input event from the future.
    eval_js "const {GLib} = imports.gi;
        global.ruvodavedorPointer.notify_absolute_motion(GLib.get_monotonic_time() - 200000, $2, $3);
        \"\"" >/dev/null
    ((clicks > 0)) || return 0
    if [[ -n $log ]]; then
        arrived() { tail -n "+$((mark + 1))" "$log" | grep -q 'wl_pointer[@#][0-9]*\.\(enter\|motion\)('; }
        poll 10 arrived || echo "# the program never heard the pointer arrive at $2,$3"
    fi
    # A right click as a quick hand makes it: let go at once, so that the
    # program may hear both at the same moment.
    if [[ $1 == right-click ]]; then
        eval_js "const {Clutter, GLib} = imports.gi; const p = global.ruvodavedorPointer;
            const t = GLib.get_monotonic_time() - 100000;
            p.notify_button(t, Clutter.BUTTON_SECONDARY, Clutter.ButtonState.PRESSED);
            p.notify_button(t, Clutter.BUTTON_SECONDARY, Clutter.ButtonState.RELEASED); \"\"" >/dev/null
        return 0
    fi
    # As a hand clicks: each press held until the program has heard it.
    local i state
    for ((i = 0; i < clicks * 2; i++)); do
        state=RELEASED
        ((i % 2 == 1)) || state=PRESSED
        [[ -z $log ]] || mark=$(wc -l <"$log")
        eval_js "const {Clutter, GLib} = imports.gi;
            global.ruvodavedorPointer.notify_button(GLib.get_monotonic_time() - 100000,
                Clutter.BUTTON_PRIMARY, Clutter.ButtonState.$state); \"\"" >/dev/null
        if [[ -n $log && $state == PRESSED ]]; then
            heard() { tail -n "+$((mark + 1))" "$log" | grep -q 'wl_pointer[@#][0-9]*\.button([0-9]*, [0-9]*, [0-9]*, 1)'; }
            poll 10 heard || echo "# the program never heard the press at $2,$3"
        fi
    done
}

# photo FILE X Y WIDTH HEIGHT: what the screen shows there, once two
# photographs in a row agree, so that nothing is caught half repainted.
photo() {
    local file=$1 previous=$XDG_RUNTIME_DIR/previous.png shot=$XDG_RUNTIME_DIR/shot.png
    shift
    for _ in {1..50}; do
        "${as_user[@]}" env DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
            gdbus call --session --dest org.gnome.Shell.Screenshot \
            --object-path /org/gnome/Shell/Screenshot \
            --method org.gnome.Shell.Screenshot.ScreenshotArea "$@" false "$shot" >/dev/null
        if [[ -f $previous ]] && [[ $(compare -metric AE "$previous" "$shot" null: 2>&1) == 0 ]]; then
            cp "$shot" "$file"
            rm -f "$previous" "$shot"
            return 0
        fi
        mv "$shot" "$previous"
        sleep 0.2
    done
    echo "# the screen kept changing"
    mv "$previous" "$file"
}

# --- the program ----------------------------------------------------------------

# The window as the shell sees it, found by the program's process.
window_js() { # PID
    echo "global.get_window_actors().map(a => a.meta_window).find(w => w.get_pid() == $1)"
}
# Facts about the window, one word each: frame x y width height, maximized,
# fullscreen, focused, decorated by the client, resizable, maximizable.
facts() { # PID
    eval_js "const w = $(window_js "$1"); const r = w.get_frame_rect();
        [r.x, r.y, r.width, r.height, w.get_maximized(), w.is_fullscreen(), w.has_focus(),
         // Mutter 47 dropped is_client_decorated(); it never frames Wayland windows.
         w.is_client_decorated ? w.is_client_decorated() : !w.decorated,
         w.allows_resize(), w.can_maximize()].join(' ')"
}
start_program() { # LOG: starts one more program; sets pid
    log=$1
    # As in a GNOME session: Qt takes its look from GNOME's settings then.
    env DISPLAY="$xwayland_display" ${xwayland_key:+XAUTHORITY="$xwayland_key"} \
        XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland WAYLAND_DEBUG=1 "$app" >"$log" 2>&1 &
    pid=$!
    started+=("$pid")
    shown() {
        alive "$pid" || bail "program kept running after start"
        [[ $(eval_js "const w = $(window_js "$pid"); w ? w.get_title() : ''") == "$TITLE" ]] &&
            grep -q 'wl_surface[@#][0-9]*\.attach(wl_buffer' "$log"
    }
    poll 20 shown || bail "program showed a window"
}

start_program "$app_log"
app_pid=$pid
focused() { [[ $(facts "$app_pid" | cut -d' ' -f7) == true ]]; }
poll 10 focused || echo "# the window never took the focus"
read -r x y frame_width frame_height maximized fullscreen focus client_side resizable maximizable \
    <<<"$(facts "$app_pid")"

expect_equal "title" "$TITLE" "$(eval_js "$(window_js "$app_pid").get_title()")"
expect_equal "the program draws the frame itself" true "$client_side"
expect_equal "GNOME offers no resizing and no maximize" "false false" "$resizable $maximizable"

# Its geometry, as the program declared it, and as GNOME has it.
declared() { # REQUEST: the last arguments the program sent with it
    sed -n "s/.*-> xdg_[a-z]*[@#][0-9]*\.$1(\([0-9, ]*\)).*/\1/p" "$app_log" | tail -n 1
}
geometry=$(declared set_window_geometry)
expect_equal "the window geometry is GNOME's frame" "0, 0, $frame_width, $frame_height" "$geometry"
expect_equal "the minimum size is the window geometry" "$frame_width, $frame_height" \
    "$(declared set_min_size)"
expect_equal "the maximum size is the window geometry" "$frame_width, $frame_height" \
    "$(declared set_max_size)"
border=$(((frame_width - WIDTH) / 2))
title_height=$((frame_height - HEIGHT - border))
if ((border >= 0 && border < 4 && title_height >= 20 && title_height <= 40)); then
    ok "a ${title_height}px title bar and a ${border}px border around the ${WIDTH}x$HEIGHT client area"
else
    not_ok "a title bar and a thin border around the ${WIDTH}x$HEIGHT client area"
    echo "# frame ${frame_width}x$frame_height"
fi

# --- the title bar, active and inactive ---------------------------------------------

# The focus goes to Merge (which, with Text1 empty, merges nothing), so that
# no blinking caret makes two photographs differ; then the pointer rests off
# the window, so no tooltip and no pressed look.
pointer click $((x + border + 212)) $((y + title_height + 100)) "$app_log"
pointer move 1270 790
darkest() { # FILE X Y WIDTH HEIGHT within it: the darkest grey there, 0 to 255
    convert "$1" -crop "$4x$5+$2+$3" +repage -colorspace gray -format '%[fx:int(255*minima)]' info:
}
bar_top=4 bar_height=$((title_height - 8))
caption=($((frame_width / 2 - 60)) "$bar_top" 120 "$bar_height")
photo "$work/active.png" "$x" "$y" "$frame_width" "$frame_height"
expect_own_title_bar "$work/active.png" 0 0 "$frame_width" "$title_height"
active_ink=$(darkest "$work/active.png" "${caption[@]}")

# The body between the controls shows the window colour, as the same program
# shows it on X11 (on an Xvfb of the test's own, where it draws no frame).
# Right of Text2 nothing is drawn but the body.
body_colour() { # FILE LEFT TOP (of the client area there): its one colour, or "mixed"
    convert "$1" -crop "36x260+$(($2 + 402))+$(($3 + 20))" +repage -alpha off \
        -format '%k %[hex:p{0,0}]' info: | sed 's/^1 //; s/^[0-9]* .*/mixed/'
}
start_xvfb 800x600
x11_display=$DISPLAY
unset DISPLAY
DISPLAY=$x11_display QT_QPA_PLATFORM=xcb XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=x11 \
    WAYLAND_DISPLAY='' "$app" >"$work/x11.log" 2>&1 &
x11_pid=$!
started+=("$x11_pid")
x11_window() { DISPLAY=$x11_display xdotool search --onlyvisible --name "^$TITLE\$" | head -n 1; }
poll 20 x11_window || bail "the program showed its window on X11"
# The window as X11 shows it, drawn (a window not drawn yet is all one colour)
# and the same in two photographs in a row.
x11_photo() {
    DISPLAY=$x11_display import -window "$(x11_window)" "$work/x11.png" &&
        DISPLAY=$x11_display import -window "$(x11_window)" "$work/x11-again.png" &&
        [[ $(compare -metric AE "$work/x11.png" "$work/x11-again.png" null: 2>&1) == 0 ]] &&
        (($(convert "$work/x11.png" -format %k info:) > 2))
}
poll 20 x11_photo || echo "# the window on X11 kept changing"
x11_body=$(body_colour "$work/x11.png" 0 0)
kill "$x11_pid"
expect_equal "the body shows the window colour it shows on X11" "$x11_body" \
    "$(body_colour "$work/active.png" "$border" "$title_height")"

# A second window takes the focus from the first, and gives it back when it closes.
start_program "$work/second.log"
second_pid=$pid
unfocused() { ! focused; }
poll 10 unfocused || echo "# the first window kept the focus"
photo "$work/inactive.png" "$x" "$y" "$frame_width" "$frame_height"
inactive_ink=$(darkest "$work/inactive.png" "${caption[@]}")
if ((active_ink < 100 && inactive_ink > active_ink + 60)); then
    ok "the caption is dark while the window is active and grey while it is not"
else
    not_ok "the caption is dark while the window is active and grey while it is not"
fi
echo "# darkest caption ink: $active_ink active, $inactive_ink inactive"

read -r second_x second_y second_width _ <<<"$(facts "$second_pid")"
# Where a desktop's frame has its maximize button, then the close button.
pointer double-click $((second_x + second_width / 2)) $((second_y + title_height / 2)) \
    "$work/second.log"
sleep 0.5
read -r _ _ width height maximized _ <<<"$(facts "$second_pid")"
expect_equal "a double click on the title bar leaves the window as it is" \
    "${frame_width}x$frame_height 0" "${width}x$height $maximized"
pointer click $((second_x + second_width - 16)) $((second_y + title_height / 2)) \
    "$work/second.log"
expect_clean_exit "the second window's close button ends its program" "$second_pid"
pointer move 1270 790
poll 10 focused || echo "# the first window did not get the focus back"
photo "$work/active-again.png" "$x" "$y" "$frame_width" "$frame_height"
expect_equal "the caption is dark again once the window has the focus back" "$active_ink" \
    "$(darkest "$work/active-again.png" "${caption[@]}")"

# --- the window menu ---------------------------------------------------------------

# A right click on the title bar opens GNOME's window menu; Escape closes it.
window_menu() { # open|closed
    local open
    open=$(eval_js 'const m = Main.wm._windowMenuManager._manager.activeMenu; !!(m && m.isOpen)')
    [[ $open == "$([[ $1 == open ]] && echo true || echo false)" ]]
}
pointer right-click $((x + 60)) $((y + title_height / 2)) "$app_log"
check "a right click on the title bar opens GNOME's window menu" poll 10 window_menu open
keys Escape
poll 10 window_menu closed || echo "# the window menu stayed open"
pointer move 1270 790
poll 10 focused || echo "# the window did not get the focus back from the menu"

# --- what the shell does to the window --------------------------------------------

# One row per thing done: what, and the JavaScript that does it to w.
actions=(
    "maximizing from the shell|w.maximize(3)"
    "fullscreen from the shell|w.make_fullscreen()"
    "maximizing again after fullscreen|w.maximize(3)"
    "a resize from the shell|w.move_resize_frame(true, w.get_frame_rect().x, w.get_frame_rect().y, 900, 700)"
)
for row in "${actions[@]}"; do
    what=${row%%|*}
    configures=$(grep -c 'xdg_surface[@#][0-9]*\.configure(' "$app_log")
    eval_js "const w = $(window_js "$app_pid"); $(sed 's/.*|//' <<<"$row"); ''" >/dev/null
    # Settled once the program has had a configure and the shell sees the
    # window back at its size: the shell drops the state at once, but keeps
    # the frame of the last buffer until the program commits one of its size.
    answered() {
        alive "$app_pid" || return 0
        (($(grep -c 'xdg_surface[@#][0-9]*\.configure(' "$app_log") > configures)) &&
            [[ $(facts "$app_pid" | cut -d' ' -f3-6) == "$frame_width $frame_height 0 false" ]]
    }
    poll 10 answered || true
    alive "$app_pid" || bail "$what leaves the program running"
    read -r x y width height maximized fullscreen _ <<<"$(facts "$app_pid")"
    expect_equal "$what leaves the window at its size, neither maximized nor fullscreen" \
        "${frame_width}x$frame_height 0 false ${frame_width}x$frame_height" \
        "${width}x$height $maximized $fullscreen $(declared set_window_geometry | cut -d, -f3,4 | tr -d ' ' | tr , x)"
    # Drawn as before, down to the pixel: nothing grows, shrinks or moves.
    photo "$work/after.png" "$x" "$y" "$frame_width" "$frame_height"
    difference=$(compare -metric AE "$work/active.png" "$work/after.png" null: 2>&1 || true)
    expect_equal "after $what the window looks exactly as before" 0 "$difference"
done

# --- pasting from a slow owner ------------------------------------------------------

readonly TEXT1_CENTRE=(84 148) TEXT2_CENTRE=(332 152) MERGE_CENTRE=(212 100)
click_at() { # X Y of the client area
    pointer click $((x + border + $1)) $((y + title_height + $2)) "$app_log"
}
# The program's windows, by title, one a line: the main window and its dialogs.
titles() {
    eval_js "global.get_window_actors().map(a => a.meta_window)
        .filter(w => w.get_pid() == $app_pid).map(w => w.get_title()).join('|')" | tr '|' '\n'
}
waiting_dialog_gone() { ! titles | grep -qx Pasting; }
message_shown() { (($(titles | grep -cx "$TITLE") == 2)) && waiting_dialog_gone; }
just_the_window() { [[ $(titles) == "$TITLE" ]]; }

# Takes the clipboard with the test's owner, following PLAN (see
# OwnerPlan.h); the owner's window then gets out of the way and the program
# has the keyboard again.
own_clipboard() { # FILE DELAY-MS SPLIT PAUSE-MS END
    : >"$work/owner.out"
    "$owner" "$@" >"$work/owner.out" 2>>"$work/owner.log" &
    owner_pid=$!
    started+=("$owner_pid")
    disown "$owner_pid" # one dies by SIGKILL, which the shell would announce
    owner_said() { grep -q "^$1" "$work/owner.out"; }
    poll 20 owner_said ready || bail "the test's owner took the clipboard ($(tail -n 3 "$work/owner.log"))"
    poll 10 focused || echo "# the program did not get the keyboard back from the owner"
}
# A box's whole text, copied out and read back through a reader of the test's
# own. A holder takes the clipboard first: once it has lost it, the copy is on it.
copy_box() { # CENTRE-X CENTRE-Y OUT
    printf x >"$work/holder"
    own_clipboard "$work/holder" 0 0 0 whole
    click_at "$1" "$2"
    keys Control_L+a Control_L+c
    poll 10 gone "$owner_pid" || echo "# the copy did not take the clipboard"
    "$owner" --read "$3" >"$work/reader.out" 2>>"$work/owner.log" &
    local reader=$!
    started+=("$reader")
    poll 30 gone "$reader" || echo "# the clipboard was not read"
    poll 10 focused || echo "# the program did not get the keyboard back from the reader"
}
paste_into_text1() { # WHAT-THE-OWNER-SAYS-AT-THE-END
    click_at "${TEXT1_CENTRE[@]}"
    local start=$SECONDS
    keys Control_L+a Control_L+v
    poll 30 owner_said "$1" || echo "# the owner never said '$1'"
    poll 30 waiting_dialog_gone || echo "# the waiting dialog stayed open"
    echo "# the paste took about $((SECONDS - start)) s; the owner said: $(tr '\n' ' ' <"$work/owner.out")"
}

spreadsheet_rows "$work/rows" "$work/merged-once"
pasted_rows "$work/rows" "$work/rows-pasted"
sheet_rows "$work/sheet" 1048576 160
pasted_rows "$work/sheet" "$work/sheet-pasted"
rows_size=$(stat -c %s "$work/rows")
# A whole text arrives from an owner that first answers late, longer than the
# toolkit's own reading waits.
slow=(
    "first answers a whole sheet ($(stat -c %s "$work/sheet") bytes) after 1.5 s|sheet|1500 0 0"
    "first answers after 3 s|rows|3000 0 0"
)
for row in "${slow[@]}"; do
    IFS='|' read -r what text plan <<<"$row"
    own_clipboard "$work/$text" $plan whole
    paste_into_text1 sent
    expect_running "$app_pid" "after a paste from an owner that $what"
    check "an owner that $what: no message" just_the_window
    copy_box "${TEXT1_CENTRE[@]}" "$work/text1"
    expect_same_text "an owner that $what: Text1 holds all of its text" \
        "$work/$text-pasted" "$work/text1"
done

# One that dies halfway: a message, and both boxes as they were.
click_at "${MERGE_CENTRE[@]}"
own_clipboard "$work/rows" 0 $((rows_size / 2)) 500 die
paste_into_text1 asked
if poll 10 message_shown; then
    ok "an owner that dies halfway: a message"
    keys Return
    poll 5 just_the_window || echo "# the message stayed open"
else
    not_ok "an owner that dies halfway: a message"
    echo "# windows: $(titles | paste -sd ,)"
fi
copy_box "${TEXT1_CENTRE[@]}" "$work/text1"
expect_same_text "an owner that dies halfway: Text1 keeps what it held" "$work/rows-pasted" "$work/text1"
copy_box "${TEXT2_CENTRE[@]}" "$work/text2"
expect_same_text "an owner that dies halfway: Text2 keeps what it held" "$work/merged-once" "$work/text2"

# Merge pressed and Text2 copied out right after Ctrl+V, before the owner has
# answered, partly while the "Pasting" dialog shows: it all acts once the
# rows are in, in order, as if the user had waited.
own_clipboard "$work/rows" 3000 0 0 whole
click_at "${TEXT1_CENTRE[@]}"
keys Control_L+a Control_L+v Control_L+Tab Control_L+Tab space
dialog_shown() { titles | grep -qx Pasting; }
poll 3 dialog_shown || echo "# the keys below went in without the waiting dialog"
keys Shift_L+Tab Control_L+a Control_L+c
poll 30 owner_said sent || echo "# the owner never sent its rows"
poll 10 gone "$owner_pid" || echo "# the copy did not take the clipboard"
"$owner" --read "$work/clipboard" >"$work/reader.out" 2>>"$work/owner.log" &
reader=$!
started+=("$reader")
poll 30 gone "$reader" || echo "# the clipboard was not read"
cat "$work/merged-once" "$work/merged-once" >"$work/text2-merged"
expect_same_text "Merge and a copy of Text2 pressed during a paste: the merged rows copied" \
    "$work/text2-merged" "$work/clipboard"
poll 10 focused || echo "# the program did not get the keyboard back from the reader"

# --- closing, and pasting in a program started after the copy --------------------

# Through the close button the program draws, clicked with the pointer.
close_window() { pointer click $((x + frame_width - 16)) $((y + title_height / 2)) "$app_log"; }
# Rows copied first, then the program closed and started again: mutter tells
# a program what the clipboard holds only once its window has had the
# keyboard twice, so the new window's first paste goes through Xwayland.
# Text1 holds a word of its own before the paste, which a failed paste keeps.
printf kept >"$work/kept"
first_pastes=(
    "rows first answered after 3 s|rows|3000 0 0 whole|sent|whole|rows-pasted"
    "a whole sheet first answered after 1.5 s|sheet|1500 0 0 whole|sent|whole|sheet-pasted"
    "rows from an owner that dies halfway|rows|0 $((rows_size / 2)) 500 die|asked|message|kept"
)
for row in "${first_pastes[@]}"; do
    IFS='|' read -r what text plan said outcome expected <<<"$row"
    what="a first paste of $what, copied before the program started"
    own_clipboard "$work/$text" $plan
    close_window
    expect_clean_exit "the program ends through its close button before $what" "$app_pid"
    start_program "$work/app-again.log"
    app_pid=$pid app_log=$work/app-again.log
    poll 10 focused || echo "# the new window never took the focus"
    read -r x y _ <<<"$(facts "$app_pid")"
    click_at "${TEXT1_CENTRE[@]}"
    keys k e p t
    paste_into_text1 "$said"
    if [[ $outcome == whole ]]; then
        check "$what: no message" just_the_window
    elif poll 10 message_shown; then
        ok "$what: a message"
        keys Return
        poll 5 just_the_window || echo "# the message stayed open"
    else
        not_ok "$what: a message"
        echo "# windows: $(titles | paste -sd ,)"
    fi
    copy_box "${TEXT1_CENTRE[@]}" "$work/text1"
    expect_same_text "$what: Text1 holds what it should" "$work/$expected" "$work/text1"
done
close_window
expect_clean_exit "the program started again ends through its close button too" "$app_pid"

finish
