#!/usr/bin/env bash
# Validates the installed AppStream data as strictly as appstreamcli can, and
# the launchable against the desktop entry beside it.
# Usage: check-metainfo.sh INSTALLED_TREE
# Needs appstreamcli from the Debian package appstream.
#
# The developer is written as AppStream 1.0 has it (<developer>), which
# Debian 13's AppStream requires in place of the old <developer_name>.
# AppStream before 1.0 (Debian 12's 0.16) predates the element and notes it as
# an unknown tag, of the lowest severity; that one note is all it may say.
set -euo pipefail

if (($# != 1)); then
    echo "usage: $0 INSTALLED_TREE" >&2
    exit 2
fi

version=$(appstreamcli --version | sed -n 's/^AppStream version: *//p' | head -n 1)
if [[ ${version%%.*} -ge 1 ]]; then
    exec appstreamcli validate-tree --no-net --strict --pedantic "$1"
fi

status=0
report=$(appstreamcli validate-tree --no-net --pedantic "$1" 2>&1) || status=$?
echo "$report"
((status == 0)) || exit "$status"
others=$(grep -E '^[EWIP]: ' <<<"$report" | grep -v -E '^I: [^ ]+:[0-9]+: unknown-tag developer$' || true)
if [[ -n $others ]]; then
    echo "AppStream $version has more to say than the one note on <developer>" >&2
    exit 1
fi
