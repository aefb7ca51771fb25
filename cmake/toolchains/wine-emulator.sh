#!/usr/bin/env bash
# Runs a Windows program under Wine in the given prefix, creating the prefix
# first if need be, without a question or a window on the way.
# Usage: wine-emulator.sh PREFIX PROGRAM.exe [ARGUMENTS...]
#        wine-emulator.sh PREFIX wineserver [OPTIONS...]   (e.g. -k to end them all)
#
# Without a DISPLAY the program gets none, which suits console programs; a
# caller that wants windows sets DISPLAY to an X server of its own.
set -euo pipefail

if (($# < 2)); then
    echo "usage: $0 PREFIX PROGRAM.exe [ARGUMENTS...]" >&2
    exit 2
fi
prefix=$1
shift

command -v wine >/dev/null || {
    echo "wine not found; install the Debian packages wine and wine64" >&2
    exit 2
}

mkdir -p "$prefix"
export WINEPREFIX
WINEPREFIX=$(realpath "$prefix")
export WINEDEBUG=-all
# Mono and Gecko would each ask to be downloaded; nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
# The programs are 64-bit, and Debian's wine64 alone has no 32-bit half.
export WINEARCH=win64

if [[ $1 == wineserver ]]; then
    shift
    exec wineserver "$@"
fi

# Several tests may start at once; the first creates the prefix, the others wait.
exec 9>"$WINEPREFIX.lock"
flock 9
if [[ ! -f $WINEPREFIX/system.reg ]]; then
    DISPLAY='' wineboot -i </dev/null >"$WINEPREFIX.log" 2>&1 || {
        cat "$WINEPREFIX.log" >&2
        exit 1
    }
    wineserver -w
fi
flock -u 9
exec 9>&-

# Wine starts helper processes (the wine server, services, device drivers)
# that live on for a few seconds after the program. Handed the caller's
# output, they would keep a caller that reads it to the end (ctest) waiting:
# they get files instead, passed on once the program has ended.
output=$(mktemp -d)
trap 'rm -rf "$output"' EXIT
status=0
wine "$@" >"$output/stdout" 2>"$output/stderr" || status=$?
cat "$output/stdout"
cat "$output/stderr" >&2
exit "$status"
