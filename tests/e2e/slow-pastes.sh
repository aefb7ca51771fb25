# Pastes into the real window from clipboard owners of the tests' own (see
# clipboard-owner/OwnerPlan.h) that answer late or die halfway, shared by the
# Wayland desktops' tests. Sourced after harness.sh by a test that runs the
# program with WAYLAND_DEBUG=1 into app_log, sets owner (the owner program,
# which takes the clipboard as that desktop allows) and app_pid, and defines
# click_box text1|merge|text2 and press CHORD... (xdotool's key names).
# WAYLAND_DISPLAY must be the desktop's, for wl-paste.

# The program's windows, by title, one a line: the main window, its messages
# (under the same title) and the "Pasting" dialog. From what the program asked
# of the compositor, so that a dialog counts from the moment it was asked for.
program_windows() {
    sed -n 's/.*-> xdg_toplevel[@#]\([0-9]*\)\.\(set_title("\(.*\)")\|\(destroy\)()\).*/\1 \4\3/p' \
        "$app_log" | awk '$2 == "destroy" { delete shown[$1]; next }
        { id = $1; sub(/^[0-9]+ /, ""); shown[id] = $0 }
        END { for (id in shown) print shown[id] }'
}
# Which window has the keyboard: "main", the main window, or the title of
# another of the program's windows; nothing while none has.
keyboard_on() {
    sed -n -e 's/.*get_xdg_surface(new id xdg_surface[@#]\([0-9]*\), wl_surface[@#]\([0-9]*\)).*/surface \1 \2/p' \
        -e 's/.*-> xdg_surface[@#]\([0-9]*\)\.get_toplevel(new id xdg_toplevel[@#]\([0-9]*\)).*/toplevel \1 \2/p' \
        -e 's/.*-> xdg_toplevel[@#]\([0-9]*\)\.set_title("\(.*\)").*/title \1 \2/p' \
        -e 's/.*wl_keyboard[@#][0-9]*\.enter([0-9]*, wl_surface[@#]\([0-9]*\),.*/enter \1/p' \
        -e 's/.*wl_keyboard[@#][0-9]*\.leave([0-9]*, wl_surface[@#]\([0-9]*\)).*/leave/p' "$app_log" |
        awk '$1 == "surface" { surface_of[$2] = $3 }
            $1 == "toplevel" { toplevel_surface[$3] = surface_of[$2] }
            $1 == "title" {
                id = $2; sub(/^title [0-9]+ /, "")
                s = toplevel_surface[id]; if (main == "") main = s; title_of[s] = $0 }
            $1 == "enter" { on = $2 }
            $1 == "leave" { on = "" }
            END { if (on == main) print "main"; else if (on != "") print title_of[on] }'
}
waiting_dialog_gone() { ! program_windows | grep -qx Pasting; }
message_shown() { (($(program_windows | grep -cxF "$TITLE") == 2)) && waiting_dialog_gone; }
just_the_window() { [[ $(program_windows) == "$TITLE" ]]; }

# Takes the clipboard with the test's owner, following PLAN.
own_clipboard() { # FILE DELAY-MS SPLIT PAUSE-MS END
    : >"$work/owner.out"
    "$owner" "$@" >"$work/owner.out" 2>>"$work/owner.log" &
    owner_pid=$!
    started+=("$owner_pid")
    disown "$owner_pid" # one dies by SIGKILL, which the shell would announce
    poll 20 owner_said ready || bail "the test's owner took the clipboard ($(tail -n 3 "$work/owner.log"))"
}

# A box's whole text, copied out and read back with wl-paste. A holder takes
# the clipboard first: once it has lost it, the copy is on it.
read_box() { # text1|text2 OUT
    printf x >"$work/holder"
    own_clipboard "$work/holder" 0 0 0 whole
    click_box "$1"
    press ctrl+a ctrl+c
    poll 10 gone "$owner_pid" || echo "# the copy of $1 did not take the clipboard"
    wl-paste --no-newline >"$2" 2>>"$work/wl-paste.log" || : >"$2"
}

# Pastes into Text1, all of it selected, and waits until the paste has ended:
# the owner has been asked and the program shows a message, or the owner has
# had its say and the program no longer waits.
paste_into_text1() { # WHAT-THE-OWNER-SAYS-AT-THE-END
    local last_word=$1 start=$SECONDS
    click_box text1
    press ctrl+a ctrl+v
    poll 30 owner_said asked || echo "# the owner was never asked for its text"
    ended() { message_shown || { owner_said "$last_word" && waiting_dialog_gone; }; }
    poll 30 ended || echo "# the paste did not end"
    echo "# the paste took about $((SECONDS - start)) s; the owner said: $(tr '\n' ' ' <"$work/owner.out")"
}

# Each owner's paste ends in one of two ways: its text arrives whole, with no
# message, or ("message") the program says it has none and both boxes keep
# what they held. SLOW-ENDS is how the pastes from the two slow owners end on
# this desktop; one that dies halfway always brings a message.
expect_slow_pastes() { # SLOW-ENDS
    local row what text plan said ends
    spreadsheet_rows "$work/rows" "$work/merged-once"
    pasted_rows "$work/rows" "$work/rows-pasted"
    sheet_rows "$work/sheet" 1048576 160
    pasted_rows "$work/sheet" "$work/sheet-pasted"
    local size
    size=$(stat -c %s "$work/rows")
    # What the boxes hold to start with: the rows, from an owner that answers
    # at once, and their merge into an emptied Text2.
    click_box text2
    press ctrl+a Delete
    own_clipboard "$work/rows" 0 0 0 whole
    paste_into_text1 sent
    click_box merge
    local text1=$work/rows-pasted
    read_box text1 "$work/text1"
    expect_same_text "Text1 holds the rows pasted from an owner that answers at once" \
        "$text1" "$work/text1"
    read_box text2 "$work/text2"
    expect_same_text "Text2 holds their merge" "$work/merged-once" "$work/text2"

    local cases=(
        "first answers after 3 s|rows|3000 0 0 whole|sent|$1"
        "first answers a whole sheet ($(stat -c %s "$work/sheet") bytes) after 1.5 s|sheet|1500 0 0 whole|sent|$1"
        "dies halfway|rows|0 $((size / 2)) 500 die|asked|message"
    )
    for row in "${cases[@]}"; do
        IFS='|' read -r what text plan said ends <<<"$row"
        own_clipboard "$work/$text" $plan
        paste_into_text1 "$said"
        expect_running "$app_pid" "after a paste from an owner that $what"
        if [[ $ends == message ]]; then
            if poll 10 message_shown; then
                ok "an owner that $what: a message"
                # Return closes it once it has the keyboard.
                message_has_keyboard() { [[ $(keyboard_on) == "$TITLE" ]]; }
                poll 10 message_has_keyboard || echo "# the message never got the keyboard"
                press Return
                poll 5 just_the_window || echo "# the message stayed open"
            else
                not_ok "an owner that $what: a message"
                echo "# windows: $(program_windows | paste -sd ,)"
            fi
        else
            text1=$work/$text-pasted
        fi
        read_box text1 "$work/text1"
        read_box text2 "$work/text2"
        if [[ $ends == whole ]]; then
            check "an owner that $what: no message" just_the_window
            expect_same_text "an owner that $what: Text1 holds all of its text" "$text1" "$work/text1"
        else
            expect_same_text "an owner that $what: Text1 keeps what it held" "$text1" "$work/text1"
        fi
        expect_same_text "an owner that $what: Text2 keeps what it held" "$work/merged-once" "$work/text2"
    done
}
