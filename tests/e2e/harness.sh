# Shared by the end-to-end tests, sourced after `set -euo pipefail`: a private
# home and runtime folder, background processes ended on exit, polling, TAP-like
# reporting and text comparison by code point.
#
# Sets: work (a scratch folder removed on exit), started (pids to end, in
# reverse order, after the test's own before_cleanup function if it defines
# one), passed, failed. A test that compares text in other units defines its
# own code_points after sourcing this.

work=$(mktemp -d)
chmod 755 "$work"
started=()
# Process groups to end on exit: a desktop shell in a session of its own, with
# its session bus and whatever that bus started, which outlive their parents.
groups=()
passed=0 failed=0

alive() { # a reaped or zombie process counts as gone
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    [[ ${stat##*") "} != Z* ]]
}

gone() { ! alive "$1"; }

# Still a child of this shell, not yet reaped: only then is the number still
# the process the test started. Once reaped it may belong to anyone, another
# test's program among them, since process numbers come round again within
# minutes on a busy machine.
ours() {
    local stat fields
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    read -r -a fields <<<"${stat##*") "}"
    ((fields[1] == $$))
}

cleanup() {
    local status=$? i pid leaders=()
    if declare -F before_cleanup >/dev/null; then
        before_cleanup
    fi
    # A group whose first process has ended may still hold others: it is
    # still the test's while no other process has taken that number.
    for pid in "${groups[@]}"; do
        if ours "$pid" || [[ ! -e /proc/$pid ]]; then
            leaders+=("$pid")
            kill -TERM -- "-$pid" 2>/dev/null || true
        fi
    done
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do
        pid=${started[i]}
        ours "$pid" || continue
        kill "$pid" 2>/dev/null || true
        for _ in {1..30}; do alive "$pid" || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    # While any of a group runs, its number is no one else's.
    for pid in "${leaders[@]}"; do
        kill -KILL -- "-$pid" 2>/dev/null || true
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

# The log bail shows; each test points it at its program's output.
app_log=$work/app.log

bail() {
    not_ok "$1"
    [[ -s $app_log ]] && { echo "# program output:"; tail -n 20 "$app_log" | note; }
    summary
    exit 1
}

finish() {
    summary
    ((failed == 0))
}

check() { # NAME COMMAND...: ok if COMMAND succeeds
    local name=$1
    shift
    if "$@"; then ok "$name"; else not_ok "$name"; fi
}

expect_equal() { # NAME WANT GOT
    if [[ $3 == "$2" ]]; then
        ok "$1"
    elif [[ $2$3 == *$'\n'* ]]; then
        not_ok "$1"
        echo "# want:"
        note <<<"$2"
        echo "# got:"
        note <<<"$3"
    else
        not_ok "$1"
        echo "# want '$2', got '$3'"
    fi
}

show_threads() { # PID: where a program that would not end stands, for the log
    echo "# still running; its threads:"
    gdb -p "$1" -batch -ex 'thread apply all bt 12' 2>/dev/null | grep '^#' | note || true
}

# The program ends, with status 0. A loaded machine (a sanitizer build, a
# parallel build) may take its time over it; a hang still shows.
expect_clean_exit() { # NAME PID
    local status=0
    if ! poll 30 gone "$2"; then
        not_ok "$1"
        show_threads "$2"
        return
    fi
    wait "$2" || status=$?
    expect_equal "$1 with status 0" 0 "$status"
}

# The program is still there; if it has ended, the test stops with how it
# ended (128 + the signal, for a crash) and its last output.
expect_running() { # PID WHEN
    alive "$1" && return 0
    local status=0
    wait "$1" || status=$?
    bail "the program is still running $2 (it ended with status $status)"
}

# Takes the one argument every test has, the program, into app.
program_argument() { # "$@" of the test
    if (($# != 1)) || [[ ! -x $1 ]]; then
        echo "usage: $0 /path/to/ruvodavedor" >&2
        exit 2
    fi
    app=$(realpath "$1")
}

need_tools() { # COMMAND:PACKAGE...
    local need missing=()
    for need in "$@"; do
        command -v "${need%%:*}" >/dev/null || missing+=("${need#*:}")
    done
    if ((${#missing[@]})); then
        echo "missing tools; install with: apt-get install ${missing[*]}" >&2
        exit 2
    fi
}

# A home, runtime folder and locale of the test's own, and nothing of the
# caller's desktop: no display, no session bus, no Qt settings.
private_session() {
    export HOME=$work/home XDG_RUNTIME_DIR=$work/run
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
    mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
    unset DISPLAY XAUTHORITY WAYLAND_DISPLAY WAYLAND_SOCKET SESSION_MANAGER QT_QPA_PLATFORM \
        QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_WAYLAND_DECORATION QT_SCALE_FACTOR \
        QT_SCREEN_SCALE_FACTORS QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI XDG_SESSION_TYPE \
        XDG_CURRENT_DESKTOP
    # A bus address that cannot connect keeps programs off the caller's session bus.
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/no-bus
    export LC_ALL=C.UTF-8
}

# Compositors that will not run as root (sway, GNOME Shell, KWin) run as a
# system user made for the purpose, which gets the private home and runtime
# folder. Sets as_user, the prefix that runs a command as that user (empty
# when not root).
test_user() {
    as_user=()
    ((EUID == 0)) || return 0
    local user=ruvodavedor-e2e
    if ! id -u "$user" >/dev/null 2>&1; then
        # Another run may make the same user at the same moment.
        useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
            "$user" 2>/dev/null || id -u "$user" >/dev/null
    fi
    chown -R "$user:" "$HOME" "$XDG_RUNTIME_DIR"
    as_user=(setpriv --reuid="$user" --regid="$user" --init-groups --)
}

# Starts a headless sway as the test user (test_user first), on one output of
# the given size with any further lines of configuration, and exports
# WAYLAND_DISPLAY and SWAYSOCK once both its sockets are there. Its seat then
# gets `mouse`, the tests' virtual pointer (POINTER, a program of their own),
# and `keys`, wtype's virtual keyboard.
start_sway() { # POINTER WIDTH HEIGHT [CONFIG-LINE...]
    local pointer=$1 width=$2 height=$3
    shift 3
    {
        echo "output HEADLESS-1 mode ${width}x$height position 0 0"
        echo "focus_follows_mouse no"
        echo "xwayland disable"
        printf '%s\n' "$@"
    } >"$work/sway.conf"
    # The sockets live in the private runtime folder, so their names cannot collide.
    "${as_user[@]}" env WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        WAYLAND_DISPLAY= sway --config "$work/sway.conf" >"$work/sway.log" 2>&1 &
    started+=($!)
    sockets() {
        compgen -G "$XDG_RUNTIME_DIR/wayland-[0-9]" >/dev/null &&
            compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.sock" >/dev/null
    }
    poll 20 sockets || { tail -n 20 "$work/sway.log" | note; bail "sway started"; }
    WAYLAND_DISPLAY=$(basename "$(compgen -G "$XDG_RUNTIME_DIR/wayland-[0-9]" | head -n 1)")
    SWAYSOCK=$(compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.sock" | head -n 1)
    export WAYLAND_DISPLAY SWAYSOCK

    coproc mouse { "$pointer" "$width" "$height" 2>"$work/pointer.log"; }
    started+=("$mouse_PID")
    # Each wtype is a keyboard of its own. One kept plugged in for the whole
    # test keeps the seat from losing its keyboard between them: the program
    # would then take up a new one and might miss the first key sent through it.
    wtype -s 3600000 2>>"$work/wtype.log" &
    started+=($!)
}
mouse() { # move|click X Y (screen pixels)
    local answer
    echo "$*" >&"${mouse[1]}"
    read -r -t 10 answer <&"${mouse[0]}" && [[ $answer == ok ]] ||
        bail "the virtual pointer took '$*' (${answer:-no answer}: $(cat "$work/pointer.log"))"
}
keys() { wtype "$@" 2>>"$work/wtype.log"; }
view() { # the program's window (application id APP_ID) in sway's tree, as JSON
    swaymsg -t get_tree | jq -c --arg id "$APP_ID" \
        '[recurse(.nodes[]?, .floating_nodes[]?) | select(.app_id == $id)] | first // empty'
}
# Screen position of a point of the client area.
client_at() { # X Y
    local rect
    rect=$(view | jq -r '"\(.rect.x + .window_rect.x) \(.rect.y + .window_rect.y)"')
    echo $((${rect% *} + $1)) $((${rect#* } + $2))
}

# Starts a desktop shell as the test user on a session bus of its own, which
# also stands in for the system bus, and exports that bus's address and
# WAYLAND_DISPLAY (SOCKET, which the shell is told to serve). The shell runs
# in a session of its own (setsid), so that all it and its bus start ends
# with it. Sets desktop_pid.
start_desktop() { # LOG SOCKET [NAME=VALUE...] -- COMMAND [ARGUMENT...]
    local log=$1 socket=$2 environment=()
    shift 2
    while [[ $1 != -- ]]; do
        environment+=("$1")
        shift
    done
    shift
    "${as_user[@]}" setsid env "${environment[@]}" dbus-run-session -- sh -c '
        export DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS
        echo "$DBUS_SESSION_BUS_ADDRESS" >"$XDG_RUNTIME_DIR/bus.new"
        mv "$XDG_RUNTIME_DIR/bus.new" "$XDG_RUNTIME_DIR/bus"
        exec "$@"
    ' sh "$@" >"$log" 2>&1 &
    desktop_pid=$!
    started+=("$desktop_pid")
    groups+=("$desktop_pid")
    poll 30 test -s "$XDG_RUNTIME_DIR/bus" || { tail -n 20 "$log" | note; bail "the session bus started"; }
    DBUS_SESSION_BUS_ADDRESS=$(cat "$XDG_RUNTIME_DIR/bus")
    export DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY=$socket
}

# Under AddressSanitizer: Qt 6.4's Wayland plugins leave the last clipboard
# contents and some protocol objects unreleased at exit, which LeakSanitizer
# would report as the program's. The program's own leaks are looked for by
# the window tests and the X11 end-to-end test.
wayland_leaks_are_qts() {
    export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
}

# Starts an Xvfb of its own and exports DISPLAY for it.
start_xvfb() { # WIDTHxHEIGHT
    : >"$work/display"
    # No key repeats: on a loaded machine xdotool's release of a key can come
    # later than the repeat delay, and the key would type twice.
    Xvfb -displayfd 3 -screen 0 "$1x24" -dpi 96 -nolisten tcp -noreset -ardelay 60000 \
        3>"$work/display" >"$work/xvfb.log" 2>&1 &
    started+=($!)
    poll 10 grep -q '^[0-9]' "$work/display" || bail "Xvfb started"
    export DISPLAY=":$(head -n 1 "$work/display")"
}

# Starts openbox on DISPLAY with the given <keybind> elements, if any, and
# waits until it manages the screen.
start_openbox() { # [KEYBINDINGS]
    cat >"$work/rc.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew></focus>
  <keyboard>${1:-}</keyboard>
</openbox_config>
XML
    openbox --config-file "$work/rc.xml" --sm-disable >"$work/openbox.log" 2>&1 &
    started+=($!)
    wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
    poll 10 wm_ready || bail "openbox took charge of the display"
}

# Photographs the X screen once two photographs in a row agree, so that
# nothing is caught half repainted; fails if it never settles.
steady_screenshot() { # FILE (PPM)
    local previous=$work/steady.ppm
    import -window root "ppm:$previous"
    for _ in {1..50}; do
        sleep 0.2
        import -window root "ppm:$1"
        cmp -s "$previous" "$1" && return 0
        mv "$1" "$previous"
    done
    return 1
}

# The program's own title bar, in a photograph FILE whose frame has its top
# left corner at LEFT TOP: the caption and a close button drawn, and nothing
# between them.
expect_own_title_bar() { # FILE LEFT TOP FRAME-WIDTH TITLE-HEIGHT
    local file=$1 left=$2 top=$3 width=$4 bar_top=4 bar_height=$(($5 - 8))
    local caption close between
    colours() { # X Y WIDTH HEIGHT, relative to the frame: distinct colours there
        convert "$file" -crop "$3x$4+$((left + $1))+$((top + $2))" +repage -format %k info:
    }
    caption=$(colours $((width / 2 - 60)) "$bar_top" 120 "$bar_height")
    close=$(colours $((width - 30)) "$bar_top" 28 "$bar_height")
    between=$(colours $((width / 2 + 80)) "$bar_top" $((width / 2 - 112)) "$bar_height")
    if ((caption > 1 && close > 1 && between == 1)); then
        ok "the title bar shows the caption and a close button and nothing between them"
    else
        not_ok "the title bar shows the caption and a close button and nothing between them"
        echo "# colours: caption $caption, close button $close, between them $between (should be 1)"
    fi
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
    # A whole sheet character by character would flood the log.
    local sizes
    sizes=$(stat -c %s "$2" "$3" | paste -sd ' ')
    if ((${sizes% *} + ${sizes#* } > 65536)); then
        echo "# ${sizes% *} bytes expected, ${sizes#* } came back; $(cmp "$2" "$3" 2>&1 | head -n 1)"
        return
    fi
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

# Rows as a spreadsheet puts them on the clipboard: cells split by TAB, rows
# ended by CR LF, a lone CR, a bare LF, and a last row ended by nothing at all.
# Writes them to ROWS and what one merge of them must give to MERGED.
spreadsheet_rows() { # ROWS MERGED
    local rows=(
        'plain\tascii\t  spaced  \r\n'
        'caf\xc3\xa9\t1\xc2\xa0000\tline\xe2\x80\xa8sep\r\n'             # e-acute, no-break space, U+2028
        '\xf0\x9f\x98\x80\te\xcc\x81\t\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\r' # U+1F600, e + combining acute, Hebrew
        '\xef\xbb\xbfbom\t\xef\xbf\xbc\tpara\xe2\x80\xa9sep\n'            # U+FEFF, U+FFFC, U+2029
        '\xe2\x80\x8f\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7\tzw\xe2\x80\x8bsp\tnel\xc2\x85\n' # RLM + Arabic, U+200B, U+0085
        '\xef\xb7\x90\xef\xb7\x91\t\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb\tvt\vff\f\t\t' # U+FDD0/FDD1, ZWJ sequence, VT, FF
    )
    printf '%b' "${rows[@]}" >"$1"
    merged_rows "$1" "$2"
}

# A sheet as a spreadsheet puts it on the clipboard: COUNT rows of five
# numeric cells below LARGEST, each ended by CR LF, the same in every run.
sheet_rows() { # FILE COUNT LARGEST
    perl -e 'srand(42); my ($rows, $largest) = @ARGV; for (1 .. $rows) {
                 print join("\t", map { int(rand($largest)) } 1 .. 5), "\r\n" }' "$2" "$3" >"$1"
}

merged_rows() { # ROWS MERGED: what one merge of ROWS gives
    tr -d '\t' <"$1" | perl -0777 -pe 's/\r\n?/\n/g' >"$2"
}

# UTF-8 text as Qt hands it out in Latin-1, the form X11's STRING carries:
# each UTF-16 unit outside Latin-1 becomes a '?'.
latin1_of() { # UTF8-FILE LATIN1-FILE
    perl -e 'local $/; my $s = <STDIN>; utf8::decode($s);
             $s =~ s/[^\x{0}-\x{FFFF}]/??/g; $s =~ s/[^\x{0}-\x{FF}]/?/g;
             utf8::downgrade($s); print $s' <"$1" >"$2"
}

# A copy read back in every text type the clipboard offers, each against the
# UTF-8 text EXPECTED in the form the type carries; the types in MUST-OFFER
# must be among them. The test defines offered_types (one a line),
# read_type TYPE OUT, and text_form TYPE: utf8, latin1, or nothing for a
# type that is not text. A type that looks like text but has no form there
# fails, so that a new one Qt starts to offer gets looked at.
expect_copy_in_every_type() { # WHAT EXPECTED [MUST-OFFER...]
    local what=$1 expected=$2 types type form want
    shift 2
    types=$(offered_types)
    for type in "$@"; do
        grep -qxF -- "$type" <<<"$types" && continue
        not_ok "$what: offered as $type"
        echo "# offered: $(paste -sd ' ' <<<"$types")"
    done
    rm -f "$expected.latin1"
    while IFS= read -r type; do
        form=$(text_form "$type")
        case $form in
        utf8) want=$expected ;;
        latin1)
            want=$expected.latin1
            [[ -e $want ]] || latin1_of "$expected" "$want"
            ;;
        *)
            case $type in
            text/* | *STRING* | *TEXT*) not_ok "$what: $type is offered, a text type of no known form" ;;
            esac
            continue
            ;;
        esac
        read_type "$type" "$work/copied-as"
        expect_same_text "$what, read as $type" "$want" "$work/copied-as"
    done <<<"$types"
}

# Serves FILE on the clipboard with the test's owner (OWNER, see
# clipboard-owner/OwnerPlan.h), whole and at once; sets owner_pid.
serve_with_owner() { # OWNER FILE
    : >"$work/owner.out"
    "$1" "$2" 0 0 0 whole >"$work/owner.out" 2>>"$work/owner.log" &
    owner_pid=$!
    started+=("$owner_pid")
    poll 10 owner_said ready || bail "the test's owner took the clipboard ($(tail -n 3 "$work/owner.log"))"
}
owner_said() { grep -q "^$1" "$work/owner.out"; }

# ROWS pasted into Text1 and merged into an emptied Text2, whose whole text
# is then copied and read back in every text type offered (see
# expect_copy_in_every_type, and MUST-OFFER there). The test defines
# click_box text1|merge|text2, press KEY... (xdotool's names), and
# hold_clipboard, which takes the clipboard with a holder of one byte that
# ends once it loses it, and sets holder_pid.
expect_text2_copied_whole() { # WHAT OWNER ROWS [MUST-OFFER...]
    local what=$1 owner=$2 rows=$3
    shift 3
    merged_rows "$rows" "$work/copy-merged"
    click_box text2
    press ctrl+a Delete
    serve_with_owner "$owner" "$rows"
    click_box text1
    press ctrl+a ctrl+v
    poll 60 owner_said sent || echo "# the owner never sent all of the rows"
    # Keys wait for a paste still coming in, so a copy out of Text1 that
    # takes the clipboard from the owner tells that the paste has ended.
    text1_copied() { press ctrl+a ctrl+c && poll 3 gone "$owner_pid"; }
    poll 60 text1_copied || bail "$what: Text1 was copied after the paste"
    hold_clipboard
    click_box merge
    click_box text2
    press ctrl+a ctrl+c
    poll 30 gone "$holder_pid" || bail "$what: the copy of Text2 took the clipboard"
    expect_copy_in_every_type "$what" "$work/copy-merged" "$@"
}

# Text2 copied out whole (see expect_text2_copied_whole) after a merge of rows
# with U+0000 and characters in and outside Latin-1, after one of a whole
# sheet, whose copy goes out in parts, and after one of many rows outside
# ASCII, whose parts, in Latin-1 too, end inside characters unless cut with care.
expect_text2_copies() { # OWNER [MUST-OFFER...]
    local row what rows
    spreadsheet_rows "$work/copy-rows" "$work/copy-merged"
    { printf 'nul\0in\tthe\0middle\r\n'; cat "$work/copy-rows"; } >"$work/rows-with-nul"
    sheet_rows "$work/sheet" 1048576 160
    perl -CO -e 'print "\x{e9}" x 7, "\t\x{1f600}\x{fc}\x{20ac}\t$_\r\n" for 1 .. 400000' >"$work/wide-rows"
    for row in "rows with U+0000 and characters outside Latin-1|rows-with-nul" \
        "a whole sheet, 1,048,576 rows of 5 cells|sheet" \
        "400,000 rows of characters outside ASCII|wide-rows"; do
        IFS='|' read -r what rows <<<"$row"
        expect_text2_copied_whole "Text2 merged from $what, copied" "$1" "$work/$rows" "${@:2}"
        [[ $rows != sheet ]] || expect_copy_costs_the_text_once "a whole sheet merged" "$work/copy-merged"
    done
}

# A process's memory in kB, from its status: VmRSS, what it holds now, or
# VmHWM, the most it has held since it started or since reset_peak_memory.
memory_kb() { # PID VmRSS|VmHWM
    awk -v field="$2:" '$1 == field { print $2 }' "/proc/$1/status"
}
reset_peak_memory() { echo 5 >"/proc/$1/clear_refs"; }

# Selecting all of Text2 and copying it takes at most its text once more in
# memory (and a little for redrawing the selection), at the highest point
# from the keys until the copy has taken the clipboard. Text2 holds MERGED
# and is merged into four times more, so that its text, its copies and the
# blocks the merges leave are each large enough to be mapped apart, where
# memory a copy takes shows. The program is at rest when the keys come: its
# last copy has been taken over by a holder, and the click that puts the
# caret in Text2 costs nothing worth counting, whenever it is taken in.
expect_copy_costs_the_text_once() { # WHAT MERGED
    local before peak text_kb i
    for i in 1 2 3 4; do click_box merge; done
    for i in 1 2 3 4 5; do cat "$2"; done >"$work/merged-five-times"
    # Once a copy of Text1 is made, the merges before it are done; and
    # Text2's text is then nowhere else in the program.
    hold_clipboard
    click_box text1
    press ctrl+a ctrl+c
    poll 30 gone "$holder_pid" || bail "$1: a copy of Text1 after four merges took the clipboard"
    hold_clipboard
    click_box text2
    before=$(memory_kb "$app_pid" VmRSS)
    reset_peak_memory "$app_pid"
    press ctrl+a ctrl+c
    poll 30 gone "$holder_pid" || bail "$1: the copy of Text2 took the clipboard again"
    peak=$(memory_kb "$app_pid" VmHWM)
    read_type 'text/plain;charset=utf-8' "$work/copied-as"
    expect_same_text "$1 four times more, copied" "$work/merged-five-times" "$work/copied-as"
    text_kb=$(($(stat -c %s "$work/merged-five-times") >> 10))
    echo "# $1 five times: $((text_kb >> 10)) MB of text; resident $((before >> 10)) MB before Ctrl+A, at most $((peak >> 10)) MB until the copy took the clipboard"
    check "$1 five times: Ctrl+A, Ctrl+C in Text2 take at most its text once more" \
        test $((peak - before)) -le $((text_kb + text_kb / 8 + 16384))
}

# The Wayland clipboard, read through wl-paste.
wayland_clipboard_holds() { # FILE
    wl-paste --no-newline 2>/dev/null | cmp -s - "$1"
}

# Reads the Wayland clipboard into OUT once it no longer holds what PREVIOUS
# does, that is once the program has answered a copy; after ten seconds
# keeps the last read. An empty read counts as none: a program that replaces
# its own copy closes the pipe of a read it had not answered yet.
wayland_clipboard_after() { # PREVIOUS OUT
    local deadline=$((SECONDS + 10))
    until wl-paste --no-newline >"$2" 2>/dev/null && [[ -s $2 ]] && ! cmp -s "$1" "$2"; do
        if ((SECONDS >= deadline)); then
            echo "# the clipboard did not change after the copy"
            return 0
        fi
        sleep 0.1
    done
}

# What a box holds after the rows are pasted: line breaks as the platform writes them.
pasted_rows() { # ROWS PASTED
    perl -0777 -pe 's/\r\n?/\n/g' <"$1" >"$2"
}
