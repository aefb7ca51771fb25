#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# Usage: test.sh [preset]   (default: "default"; "sanitize" for ASan+UBSan)
# The default run also builds the Windows program and tests it under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

preset="${1:-default}"
scripts/install-deps.sh test

configure_options=()
if [[ "${CI:-}" == "true" ]]; then
    configure_options+=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
fi
cmake --preset "$preset" "${configure_options[@]}"
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)"

if [[ $preset == default ]]; then
    scripts/test-windows.sh
fi
