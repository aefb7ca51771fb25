#!/usr/bin/env bash
# Checks that the executable carries the distribution's hardening: PIE, stack
# protector, full RELRO (read-only relocations and immediate binding), and,
# in the configurations that get it, _FORTIFY_SOURCE.
# Usage: check-hardening.sh EXECUTABLE FORTIFIED(0|1) COMPILE_COMMANDS_JSON
# Needs hardening-check from the Debian package devscripts.
set -euo pipefail

if (($# != 3)); then
    echo "usage: $0 EXECUTABLE FORTIFIED COMPILE_COMMANDS_JSON" >&2
    exit 2
fi
executable=$1 fortified=$2 commands=$3

if ! command -v hardening-check >/dev/null; then
    echo "hardening-check missing; install with: apt-get install devscripts" >&2
    exit 1
fi

# Control flow protection: Debian's crt1.o and crti.o (12 and 13) lack the
# IBT and SHSTK notes, so no executable linked there can carry them whatever
# the compiler flags.
# Fortify: the binary cannot show it.  The program's only fortifiable calls
# are the memcpy and memmove inside std::basic_string, whose sizes are never
# known at compile time, so the checked variants are never chosen and
# hardening-check reports "only unprotected functions found".  Whether the
# compiler was asked for it is checked below instead.
options=(--nocfprotection --nofortify)
# Branch protection (BTI and PAC, -mbranch-protection) is AArch64's; newer
# hardening-checks look for it on every architecture. x86's counterpart is the
# control flow protection above.
usage=$(hardening-check --help 2>&1 || true)
if [[ $usage == *--nobranchprotection* ]] &&
    ! LC_ALL=C readelf -h "$executable" | grep -q 'Machine: *AArch64'; then
    options+=(--nobranchprotection)
fi
hardening-check "${options[@]}" "$executable"

if [[ $fortified == 1 ]]; then
    # Every compile command, not one: a directory added before Hardening.cmake
    # would miss the definition.
    total=$(grep -c '"command":' "$commands")
    with=$(grep '"command":' "$commands" | grep -c -- '-D_FORTIFY_SOURCE=2 ' || true)
    if ((total == 0 || with != total)); then
        echo "only $with of $total compile commands in $commands define _FORTIFY_SOURCE=2" >&2
        exit 1
    fi
fi
