#!/usr/bin/env bash
# The end-to-end harness's cleanup ends what its test started, and only that:
# not a stranger that has come to carry the number of a process the test
# started and has seen end, as happens on a busy machine where process numbers
# come round again within minutes, nor so another test's program.
#
# Usage: harness-cleanup.sh (as root: it steers the next process number
# through /proc/sys/kernel/ns_last_pid)
set -euo pipefail
harness="$(dirname "$(realpath "$0")")/harness.sh"
source "$harness"

if ! [[ -w /proc/sys/kernel/ns_last_pid ]]; then
    ok "cleanup spares a stranger with a reused number # SKIP process numbers cannot be steered here"
    finish
fi

# A test of the harness: a process it saw end, one still running, then it
# waits until told to end.
cat >"$work/test.sh" <<'TEST'
set -euo pipefail
source "$1"
sleep 0.01 &
started+=($!)
ended=$!
wait "$ended" || true
sleep 600 &
started+=($!)
echo "$!" >"$2/running"
echo "$ended" >"$2/ended"
poll 60 test -e "$2/go"
TEST
bash "$work/test.sh" "$harness" "$work" >"$work/test.out" 2>&1 &
test_pid=$!
started+=("$test_pid")
poll 10 test -s "$work/ended" || bail "the harnessed test started"
ended=$(cat "$work/ended") running=$(cat "$work/running")

# A process told apart from a later one with its number by when it started:
# the steering below sends every program's next process numbers back below
# the running one's, so once it has ended its number may soon be another's.
started_at() { # PID
    local stat fields
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    read -r -a fields <<<"${stat##*") "}"
    echo "${fields[19]}"
}
running_since=$(started_at "$running") || bail "the harnessed test's process ran"
still_running() { # PID STARTED-AT
    alive "$1" && [[ $(started_at "$1") == "$2" ]]
}
ended_for_good() { ! still_running "$@"; }

# A stranger, not the test's child, given the number of the process that ended.
stranger=
for _ in {1..200}; do
    echo $((ended - 1)) >/proc/sys/kernel/ns_last_pid
    sleep 600 &
    if (($! == ended)); then
        stranger=$!
        started+=("$stranger")
        break
    fi
    kill "$!"
    wait "$!" 2>/dev/null || true
done

touch "$work/go"
status=0
wait "$test_pid" || status=$?
expect_equal "the harnessed test ended with its own status" 0 "$status"
check "cleanup ends the process the test left running" ended_for_good "$running" "$running_since"
if [[ -n $stranger ]]; then
    check "cleanup spares a stranger that took the number of one that had ended" alive "$stranger"
else
    # Some other program of the machine's took the number for good meanwhile.
    ok "cleanup spares a stranger that took the number of one that had ended # SKIP the number stayed taken"
fi
finish
