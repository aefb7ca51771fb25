#!/usr/bin/env bash
# Installs what is missing, cross-builds the Windows program, runs its tests
# under Wine and zips it into build/windows/ruvodavedor-<version>-win64.zip.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh windows
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

if [[ "${CI:-}" == "true" ]]; then
    # The workflow's own configure step keeps this cached setting.
    cmake --preset windows -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
fi
cmake --workflow --preset windows

# The zip holds exactly what a user unpacks: the program, its licence, a read-me.
zip=(build/windows/ruvodavedor-*-win64.zip)
contents=$(cmake -E tar tf "${zip[0]}" | sort | tr '\n' ' ')
if [[ $contents != "LICENSE README.txt ruvodavedor.exe " ]]; then
    echo "${zip[0]} holds: $contents" >&2
    exit 1
fi
echo "Windows program: ${zip[0]}"
