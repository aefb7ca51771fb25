#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need,
# and only those not yet installed. Usage: install-deps.sh [build|test]
set -euo pipefail

kind="${1:-test}"

build_packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
    # the text boxes: Scintilla's Qt 6 widget
    libqscintilla2-qt6-dev
)
test_packages=(
    libgtest-dev libbenchmark-dev clang clang-format libclang-rt-14-dev
    xvfb xauth openbox xdotool xclip x11-utils
    icoutils binutils-mingw-w64-x86-64
    desktop-file-utils appstream lintian devscripts dpkg-dev file binutils
)

case "$kind" in
build) wanted=("${build_packages[@]}") ;;
test) wanted=("${build_packages[@]}" "${test_packages[@]}") ;;
*)
    echo "usage: $0 [build|test]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

as_root=()
if ((EUID != 0)); then
    as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
