#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build
cmake --preset app >/dev/null
cmake --build --preset app --target ruvodavedor -j "$(nproc)"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "Built build/app/window/qt/ruvodavedor, but there is no display to show it on" >&2
    echo "(DISPLAY and WAYLAND_DISPLAY are unset). Run this from a desktop session." >&2
    exit 1
fi
exec build/app/window/qt/ruvodavedor
