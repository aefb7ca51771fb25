#!/usr/bin/env bash
# Starts the real ruvodavedor under sway and closes it through sway, again and
# again: each time it must end, with status 0. It runs on one processor,
# where its threads take turns as on a busy machine, so that a race on the
# way out shows within the rounds rather than one run in a hundred.
#
# Usage: closing.sh /path/to/ruvodavedor /path/to/virtual_pointer
# Needs the Debian packages sway and jq.
set -euo pipefail

if (($# != 2)) || [[ ! -x $1 || ! -x $2 ]]; then
    echo "usage: $0 /path/to/ruvodavedor /path/to/virtual_pointer" >&2
    exit 2
fi
app=$(realpath "$1") pointer=$(realpath "$2")
source "$(dirname "$0")/harness.sh"
need_tools sway:sway swaymsg:sway jq:jq

readonly APP_ID=io.github.ruvodavedor.ruvodavedor ROUNDS=40

private_session
wayland_leaks_are_qts
test_user
start_sway "$pointer" 1024 768

one_processor=()
if taskset -c 0 true 2>/dev/null; then
    one_processor=(taskset -c 0)
fi
shown() {
    alive "$app_pid" || bail "round $round: the program stays up until it is closed"
    swaymsg -t get_tree | jq -e --arg id "$APP_ID" \
        '[recurse(.nodes[]?, .floating_nodes[]?) | select(.app_id == $id)] | length > 0' >/dev/null
}

ended=0
for ((round = 1; round <= ROUNDS; round++)); do
    "${one_processor[@]}" "$app" >"$app_log" 2>&1 &
    app_pid=$!
    started+=("$app_pid")
    poll 15 shown || bail "round $round: the program showed a window"
    swaymsg -q "[app_id=$APP_ID] kill"
    poll 30 gone "$app_pid" || break
    status=0
    wait "$app_pid" || status=$?
    ((status == 0)) || break
    ended=$((ended + 1))
done

if ((ended == ROUNDS)); then
    ok "closing through sway ends the program, with status 0, $ROUNDS times in a row"
else
    not_ok "closing through sway ends the program, with status 0, $ROUNDS times in a row"
    echo "# round $round:"
    if alive "$app_pid"; then show_threads "$app_pid"; else echo "# status $status"; fi
fi
finish
