# What the end-to-end tests share, sourced by them: a private X desktop
# (Xvfb and openbox) that nothing of the caller's desktop leaks into, the
# processes started on it, and the ok / not ok lines they report with.
#
# It sets up
#   work      a scratch folder, removed on exit
#   started   background processes, ended in reverse order on exit (after the
#             test's own before_cleanup function, if it defines one)
# and defines alive, poll, ok, not_ok, note, summary, bail, expect_equal,
# expect_same_text (which diffs the test's own code_points FILE) and
# start_desktop.

work=$(mktemp -d)
started=()
passed=0 failed=0

alive() { # a reaped or zombie process counts as gone
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    [[ ${stat##*") "} != Z* ]]
}

cleanup() {
    local status=$? i pid
    if declare -F before_cleanup >/dev/null; then
        before_cleanup
    fi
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

# start_desktop KEYBINDINGS: a fresh home, Xvfb on a free display (DISPLAY is
# set to it) and openbox with the given <keybind> elements.
start_desktop() {
    export HOME=$work/home XDG_RUNTIME_DIR=$work/run
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
    mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
    unset DISPLAY XAUTHORITY WAYLAND_DISPLAY SESSION_MANAGER QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE \
        QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI
    # A bus address that cannot connect keeps programs off the caller's session bus.
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/no-bus
    export LC_ALL=C.UTF-8

    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp -noreset \
        3>"$work/display" >"$work/xvfb.log" 2>&1 &
    started+=($!)
    poll 10 grep -q '^[0-9]' "$work/display" || bail "Xvfb started"
    export DISPLAY=":$(head -n 1 "$work/display")"

    cat >"$work/rc.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew></focus>
  <keyboard>$1</keyboard>
</openbox_config>
XML
    openbox --config-file "$work/rc.xml" --sm-disable >"$work/openbox.log" 2>&1 &
    started+=($!)
    wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
    poll 10 wm_ready || bail "openbox took charge of the display"
}
