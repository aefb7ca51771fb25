#!/usr/bin/env bash
# Drives the real ruvodavedor window natively on Wayland under KDE's KWin,
# which draws window frames itself (Breeze). KWin runs headless on a virtual
# output; KWin scripts, loaded over D-Bus, report the window as KWin sees it
# and maximize, fullscreen, resize and close it; KWin's ScreenShot2 interface
# photographs it. KWin will not run as root, so as root it runs as a system
# user made for the purpose, under a session bus of its own that also serves
# as its system bus.
#
#
# Pastes come from a clipboard owner of the test's own that holds the
# clipboard through KWin's data control and answers late or dies halfway;
# keys and clicks come from KWin's own fake input, which KWin grants to a
# program whose desktop entry asks for it, running as KWin's user.
#
# Usage: kwin.sh /path/to/ruvodavedor /path/to/fake_input /path/to/wayland_clipboard_owner
# Needs the Debian packages kwin-wayland, kwin-style-breeze, dbus-daemon,
# python3-gi, imagemagick, jq and wl-clipboard.
set -euo pipefail

if (($# != 3)) || [[ ! -x $1 || ! -x $2 || ! -x $3 ]]; then
    echo "usage: $0 /path/to/ruvodavedor /path/to/fake_input /path/to/wayland_clipboard_owner" >&2
    exit 2
fi
app=$(realpath "$1") fake_input=$(realpath "$2") owner=$(realpath "$3")
source "$(dirname "$0")/harness.sh"
source "$(dirname "$0")/slow-pastes.sh"
need_tools kwin_wayland:kwin-wayland dbus-run-session:dbus-daemon gdbus:libglib2.0-bin \
    convert:imagemagick jq:jq wl-paste:wl-clipboard
python=/usr/bin/python3 # Debian's own, which python3-gi installs into
"$python" -c 'from gi.repository import Gio' 2>/dev/null || need_tools python3-gi:python3-gi

readonly TITLE="KAVRO MERGER" WIDTH=445 HEIGHT=324 APP_ID=io.github.ruvodavedor.ruvodavedor

private_session
wayland_leaks_are_qts
test_user

# --- KWin ---------------------------------------------------------------------------

# Debian's kwin_wayland carries a file capability (cap_sys_resource) that a
# container may refuse to grant; a copy has none, and keeps the name KWin
# looks itself up by.
mkdir -p "$work/bin"
cp /usr/bin/kwin_wayland "$work/bin/kwin_wayland"
# The fake input runs as KWin's user, which may not reach the build tree (a
# checkout under root's home): a copy beside KWin's is run instead.
cp "$fake_input" "$work/bin/fake_input"
chmod a+rx "$work/bin/fake_input"
fake_input=$work/bin/fake_input
# KWin finds the entry by the program's path, and checks that the program
# running is the file there.
mkdir -p "$work/share/applications"
cat >"$work/share/applications/ruvodavedor-test-input.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Test input
NoDisplay=true
Exec=$fake_input
X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input
EOF
chmod -R a+rX "$work/share"
readonly SOCKET=wayland-kwin
# KWin 6 grants nothing from the desktop entry here; its switch for test
# sessions, which leaves out the checks on privileged interfaces, does.
start_desktop "$work/kwin.log" "$SOCKET" KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
    KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 QT_QPA_PLATFORM= \
    XDG_DATA_DIRS="$work/share:/usr/share" -- \
    "$work/bin/kwin_wayland" --virtual --width 1280 --height 800 --no-lockscreen --socket "$SOCKET"
kwin_pid=$desktop_pid

as_kwin_user() { "${as_user[@]}" env DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" "$@"; }
kwin_call() { # OBJECT METHOD ARGUMENTS...
    as_kwin_user gdbus call --session --dest org.kde.KWin --object-path "$1" \
        --method "$2" "${@:3}" 2>/dev/null
}
kwin_ready() {
    alive "$kwin_pid" || { tail -n 20 "$work/kwin.log" | note; bail "KWin kept running"; }
    test -S "$XDG_RUNTIME_DIR/$SOCKET" && kwin_call /Scripting org.freedesktop.DBus.Peer.Ping >/dev/null
}
poll 30 kwin_ready || { tail -n 20 "$work/kwin.log" | note; bail "KWin started with its scripting open"; }

# kwin_js JAVASCRIPT: runs it as a KWin script with w bound to the program's
# window (or undefined) and prints the JSON of the value it leaves in result.
kwin_js() {
    # Named afresh each time (callers run it in subshells, so no counter),
    # so that no earlier script's answer is taken for its own.
    local name=ruvodavedor-test-$EPOCHREALTIME script answer
    name=${name//[.,]/-}
    script=$XDG_RUNTIME_DIR/$name.js
    cat >"$script" <<EOF
const windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
const w = windows.find(c => c.resourceClass == "$APP_ID" && c.pid == $app_pid);
let result = null;
$1
print("$name " + JSON.stringify(result));
EOF
    chmod 644 "$script"
    kwin_call /Scripting org.kde.kwin.Scripting.loadScript "$script" "$name" >/dev/null || return 1
    kwin_call /Scripting org.kde.kwin.Scripting.start >/dev/null || return 1
    answered() { grep -q "$name " "$work/kwin.log"; }
    poll 10 answered || { kwin_call /Scripting org.kde.kwin.Scripting.unloadScript "$name" >/dev/null; return 1; }
    answer=$(grep "$name " "$work/kwin.log" | tail -n 1)
    kwin_call /Scripting org.kde.kwin.Scripting.unloadScript "$name" >/dev/null || true
    echo "${answer#*"$name "}"
}
# Facts about the window, one word each: its frame (x y width height), the
# size of the program's own surface, fullscreen, active, without a frame,
# resizable, maximizable, minimizable.
facts() {
    kwin_js 'if (w) {
        const f = w.frameGeometry, b = w.bufferGeometry;
        result = [f.x, f.y, f.width, f.height, b.width + "x" + b.height, w.fullScreen, w.active,
                  w.noBorder, w.resizeable, w.maximizable, w.minimizable].join(" ");
    }' | jq -r '. // empty'
}

# photo FILE X Y WIDTH HEIGHT: what KWin shows there, through ScreenShot2,
# once two photographs in a row agree.
photo() {
    local file=$1 previous=$XDG_RUNTIME_DIR/previous.ppm shot=$XDG_RUNTIME_DIR/shot.ppm
    shift
    for _ in {1..50}; do
        as_kwin_user "$python" - "$@" "$shot" <<'EOF'
import os, sys
from gi.repository import Gio, GLib
x, y, width, height = (int(a) for a in sys.argv[1:5])
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
reader, writer = os.pipe()
# The list owns the pipe's end it is given, and closes it when it goes, so
# that the read below sees the end of the picture once KWin has written it.
fds = Gio.UnixFDList.new_from_array([writer])
reply, _ = bus.call_with_unix_fd_list_sync(
    "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureArea",
    GLib.Variant("(iiuua{sv}h)", (x, y, width, height, {}, 0)), GLib.VariantType("(a{sv})"),
    Gio.DBusCallFlags.NONE, -1, fds, None)
del fds
with os.fdopen(reader, "rb") as pipe:
    data = pipe.read()
info = reply.unpack()[0]
w, h, stride = info["width"], info["height"], info["stride"]
# 32 bits a pixel, blue first (QImage's RGB32 and ARGB32 on little-endian machines).
with open(sys.argv[5], "wb") as out:
    out.write(b"P6\n%d %d\n255\n" % (w, h))
    for row in range(h):
        line = data[row * stride:row * stride + w * 4]
        out.write(bytes(c for i in range(0, len(line), 4) for c in (line[i + 2], line[i + 1], line[i])))
EOF
        if [[ -f $previous ]] && cmp -s "$previous" "$shot"; then
            mv "$shot" "$file"
            return 0
        fi
        mv "$shot" "$previous"
        sleep 0.2
    done
    echo "# the screen kept changing"
    mv "$previous" "$file"
}

# --- the program ----------------------------------------------------------------

app_pid=0
XDG_CURRENT_DESKTOP=KDE WAYLAND_DEBUG=1 "$app" >"$app_log" 2>&1 &
app_pid=$!
started+=("$app_pid")
shown() {
    alive "$app_pid" || bail "program kept running after start"
    [[ -n $(facts) ]] && grep -q 'wl_surface[@#][0-9]*\.attach(wl_buffer' "$app_log"
}
poll 20 shown || bail "program showed a window"
active() { [[ $(facts | cut -d' ' -f7) == true ]]; }
poll 10 active || echo "# the window never became active"

expect_equal "title" "\"$TITLE\"" "$(kwin_js 'result = w.caption')"
read -r x y frame_width frame_height surface fullscreen _ no_border resizable maximizable \
    minimizable <<<"$(facts)"
# Mode 2 of xdg-decoration is server side: the compositor draws the frame.
check "KWin draws the frame (server-side decoration)" \
    grep -q 'zxdg_toplevel_decoration_v1[@#][0-9]*\.configure(2)' "$app_log"
expect_equal "KWin frames it, with minimize and close but no maximize, and no resizing" \
    "false false false true" "$no_border $resizable $maximizable $minimizable"
declared() { # REQUEST: the last arguments the program sent with it
    sed -n "s/.*-> xdg_[a-z]*[@#][0-9]*\.$1(\([0-9, ]*\)).*/\1/p" "$app_log" | tail -n 1
}
expect_equal "the program draws no frame of its own" "0, 0, $WIDTH, $HEIGHT" \
    "$(declared set_window_geometry)"
expect_equal "its minimum and maximum size are its window geometry" \
    "$WIDTH, $HEIGHT|$WIDTH, $HEIGHT" "$(declared set_min_size)|$(declared set_max_size)"
expect_equal "KWin shows ${WIDTH}x$HEIGHT of the program" "${WIDTH}x$HEIGHT" "$surface"

# KWin's title bar above the program's client area: the caption drawn in it.
# KWin offers photographs only where it composites with OpenGL: KWin 6 on a
# machine without a GPU composites in software and has no ScreenShot2.
title_height=$((frame_height - HEIGHT))
if ! as_kwin_user gdbus introspect --session --dest org.kde.KWin \
    --object-path /org/kde/KWin/ScreenShot2 2>/dev/null | grep -q CaptureArea; then
    ok "KWin's title bar shows the caption # SKIP KWin takes no photographs here"
else
    photo "$work/window.ppm" "$x" "$y" "$frame_width" "$frame_height"
    caption_colours=$(convert "$work/window.ppm" \
        -crop "160x$((title_height - 8))+$((frame_width / 2 - 80))+4" +repage -format %k info:)
    if ((title_height > 10 && caption_colours > 1)); then
        ok "KWin's title bar (${title_height}px) shows the caption"
    else
        not_ok "KWin's title bar shows the caption"
        echo "# title bar ${title_height}px, $caption_colours colours where the caption goes"
    fi
fi

# --- what KWin does to the window -------------------------------------------------

# One row per thing done: what, and the script that does it to w.
actions=(
    "maximizing from KWin|w.setMaximize(true, true)"
    "fullscreen from KWin|w.fullScreen = true"
    "a resize from KWin|w.frameGeometry = {x: w.frameGeometry.x, y: w.frameGeometry.y, width: 900, height: 700}"
)
for row in "${actions[@]}"; do
    what=${row%%|*}
    configures=$(grep -c 'xdg_surface[@#][0-9]*\.configure(' "$app_log")
    kwin_js "${row#*|}" >/dev/null || echo "# KWin did not answer the script for $what"
    settled() {
        alive "$app_pid" || return 0
        (($(grep -c 'xdg_surface[@#][0-9]*\.configure(' "$app_log") > configures)) &&
            [[ $(facts | cut -d' ' -f5,6) == "${WIDTH}x$HEIGHT false" ]]
    }
    poll 10 settled || true
    alive "$app_pid" || bail "$what leaves the program running"
    read -r _ _ width height surface fullscreen _ <<<"$(facts)"
    expect_equal "$what leaves the window as it was, not fullscreen" \
        "${frame_width}x$frame_height ${WIDTH}x$HEIGHT false" "${width}x$height $surface $fullscreen"
done

# --- pasting from slow owners ------------------------------------------------------

coproc mouse {
    "${as_user[@]}" env XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" WAYLAND_DISPLAY="$WAYLAND_DISPLAY" \
        "$fake_input" 2>"$work/pointer.log"
}
started+=("$mouse_PID")
# KWin may still keep its fake input from the test's program: it then ends
# at once, and the pastes, which need keys and clicks, are not tried.
fake_input_granted() {
    local answer
    [[ -v mouse[1] ]] && { echo "move 1 1" >&"${mouse[1]}"; } 2>/dev/null &&
        read -r -t 10 answer <&"${mouse[0]}" 2>/dev/null && [[ $answer == ok ]]
}
if ! fake_input_granted; then
    ok "pastes from slow owners # SKIP KWin grants no fake input here ($(tr '\n' ' ' <"$work/pointer.log"))"
else
    readonly TEXT1_CENTRE=(84 148) TEXT2_CENTRE=(332 152) MERGE_CENTRE=(212 100)
    # The program draws no frame, so its surface is its client area.
    read -r client_x client_y <<<"$(kwin_js 'result = w.bufferGeometry.x + " " + w.bufferGeometry.y' | jq -r .)"
    click_box() { # text1|merge|text2
        local -n centre=${1^^}_CENTRE
        mouse click $((client_x + centre[0])) $((client_y + centre[1]))
    }
    press() { mouse keys "$@"; }

    # KWin tells the program's own data device what the clipboard holds, so the
    # program waits for a slow owner as long as it takes.
    expect_slow_pastes whole
fi

# --- closing ---------------------------------------------------------------------

# As the title bar's close button does.
kwin_js 'w.closeWindow()' >/dev/null || echo "# KWin did not answer the script that closes the window"
expect_clean_exit "closing through KWin ends the program" "$app_pid"

finish
