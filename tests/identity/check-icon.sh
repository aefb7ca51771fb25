#!/usr/bin/env bash
# Checks the icon images have the sizes and colour depths the window, the
# Windows resource and the desktop theme rely on, and that the .ico is the
# one built from the committed PNGs.
# Usage: check-icon.sh ICON_DIR [ICOTOOL]
set -euo pipefail

icons=${1:?usage: check-icon.sh ICON_DIR [ICOTOOL]}
icotool=${2:-icotool}
if ! command -v "$icotool" >/dev/null; then
    echo "icotool not found; install icoutils" >&2
    exit 1
fi

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# file  width  height  bit-depth  PNG colour type (3 = palette, 6 = RGBA)
png_table="\
ruvodavedor-32-mono.png 32 32 1 3
ruvodavedor-32.png 32 32 4 3
ruvodavedor-16.png 16 16 4 3
ruvodavedor-48.png 48 48 8 6
ruvodavedor-64.png 64 64 8 6
ruvodavedor-128.png 128 128 8 6
ruvodavedor-256.png 256 256 8 6"

while read -r name width height depth type; do
    png="$icons/$name"
    if [[ ! -f $png ]]; then
        fail "$name is missing"
        continue
    fi
    # Past the signature and the chunk length: IHDR's tag, width, height,
    # bit depth and colour type.
    read -r -a header < <(od -An -tu1 -v -j12 -N14 "$png")
    if [[ ${header[*]:0:4} != "73 72 68 82" ]]; then  # "IHDR"
        fail "$name is not a PNG"
        continue
    fi
    actual_width=$(( header[4] << 24 | header[5] << 16 | header[6] << 8 | header[7] ))
    actual_height=$(( header[8] << 24 | header[9] << 16 | header[10] << 8 | header[11] ))
    got="${actual_width}x$actual_height depth ${header[12]} type ${header[13]}"
    want="${width}x$height depth $depth type $type"
    [[ $got == "$want" ]] || fail "$name: $got, expected $want"
done <<<"$png_table"

ico="$icons/ruvodavedor.ico"
expected_ico="\
--icon --index=1 --width=32 --height=32 --bit-depth=1 --palette-size=2
--icon --index=2 --width=32 --height=32 --bit-depth=4 --palette-size=16
--icon --index=3 --width=16 --height=16 --bit-depth=4 --palette-size=16"
if actual_ico=$("$icotool" --list "$ico"); then
    [[ $actual_ico == "$expected_ico" ]] ||
        fail "$ico holds"$'\n'"$actual_ico"$'\n'"expected"$'\n'"$expected_ico"
else
    fail "icotool cannot read $ico"
fi

# Rebuilding from the PNGs must give the same bytes; otherwise someone
# redrew a PNG and forgot the .ico (draw-icon.py does both).
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$icotool" --create --output "$scratch/rebuilt.ico" \
    --bit-depth=1 "$icons/ruvodavedor-32-mono.png" \
    --bit-depth=4 "$icons/ruvodavedor-32.png" \
    --bit-depth=4 "$icons/ruvodavedor-16.png"
cmp -s "$scratch/rebuilt.ico" "$ico" ||
    fail "$ico differs from the PNGs; rerun window/common/icons/draw-icon.py"

if ((failures)); then
    exit 1
fi
echo "icon images OK"
