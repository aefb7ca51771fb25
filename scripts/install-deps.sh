#!/usr/bin/env bash
# Installs the Debian 12 or 13 packages that building, running and testing need,
# and only those not yet installed. Usage: install-deps.sh [build|test|windows]
# ("test" includes what "windows" needs: the Windows program is tested too)
set -euo pipefail

kind="${1:-test}"

build_packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
    # Wayland: the platform plugin, the native-resource interface that hands out its
    # connection, and the xdg-shell protocol spoken on it
    qt6-wayland qt6-base-private-dev libwayland-dev wayland-protocols
    # the text boxes: Scintilla's Qt 6 widget
    libqscintilla2-qt6-dev
)
test_packages=(
    libgtest-dev libbenchmark-dev clang clang-format libclang-rt-dev
    xvfb xauth openbox xdotool xclip x11-utils x11-xkb-utils
    icoutils binutils-mingw-w64-x86-64
    desktop-file-utils appstream lintian devscripts dpkg-dev file binutils
    # where a program that would not end stands, for the test's log
    gdb
    # Wayland compositors, their input, clipboard and photographs; the AT-SPI bus
    weston sway wtype wl-clipboard imagemagick jq dbus at-spi2-core python3-pyatspi python3-dbus
    # The desktops themselves, headless: GNOME Shell with the Xwayland every GNOME
    # session has, and KDE's KWin with its Breeze frame; their D-Bus, and
    # Python's GLib binding to take KWin's photographs
    gnome-shell xwayland kwin-wayland kwin-style-breeze dbus-daemon libglib2.0-bin python3-gi
    # KWin's fake input protocol, for the keys and clicks of the KWin test
    plasma-wayland-protocols
)
# The Windows program: cross compiler, GoogleTest sources to build for it, Wine
# to run it, and what its window test and resource check use.
windows_packages=(
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest wine wine64
    xvfb xauth openbox xdotool xclip x11-utils imagemagick icoutils
)

case "$kind" in
build) wanted=("${build_packages[@]}") ;;
test) wanted=("${build_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}") ;;
windows) wanted=("${build_packages[@]}" "${windows_packages[@]}") ;;
*)
    echo "usage: $0 [build|test|windows]" >&2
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
