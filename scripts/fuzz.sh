#!/usr/bin/env bash
# Builds the merge fuzzer with clang and runs it for the given number of
# seconds (default 60), starting from the committed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
scripts/install-deps.sh test
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
build/fuzz/fuzz/merge_fuzzer -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=build/fuzz/ "$work" fuzz/corpus
