#!/usr/bin/env bash
# Looks inside the built ruvodavedor.exe as Windows will: the version strings
# Explorer shows, the icon group, the manifest the loader reads, the
# subsystem, the DLLs it needs and the security flags.
# Usage: check-executable.sh EXE ICON_FILE VERSION OBJDUMP
# Needs icoutils (wrestool, icotool) and binutils-mingw-w64-x86-64 (objdump).
set -euo pipefail

if (($# != 4)); then
    echo "usage: $0 EXE ICON_FILE VERSION OBJDUMP" >&2
    exit 2
fi
exe=$1 icon=$2 version=$3 objdump=$4
for tool in wrestool icotool iconv "$objdump"; do
    command -v "$tool" >/dev/null || {
        echo "$tool not found; install icoutils and binutils-mingw-w64-x86-64" >&2
        exit 2
    }
done

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# --- version resource ----------------------------------------------------------

wrestool -x --raw --type=16 "$exe" >"$scratch/version.bin"
# The strings are UTF-16LE, each followed by zeros to a four-byte boundary:
# one string a line, empty lines dropped, puts each value on the line after
# its key, which ends the line of the block's binary header.
iconv -f UTF-16LE -t UTF-8 "$scratch/version.bin" 2>/dev/null | tr '\0' '\n' | grep -a . \
    >"$scratch/version.txt" || true
while IFS='=' read -r key value; do
    got=$(grep -a -A1 -E "(^|[^A-Za-z])$key\$" "$scratch/version.txt" | sed -n 2p || true)
    [[ $got == "$value" ]] || fail "version string $key is '$got', expected '$value'"
done <<EOF2
FileDescription=KAVRO MERGER
FileVersion=$version
InternalName=ruvodavedor
OriginalFilename=ruvodavedor.exe
ProductName=ruvodavedor
ProductVersion=$version
EOF2
grep -a -q -E '(^|[^0-9A-F])040904B0$' "$scratch/version.txt" ||
    fail "no US English, Unicode string block (040904B0)"

# VS_FIXEDFILEINFO: the signature 0xFEEF04BD, the structure version, then the
# file and product versions as (major << 16 | minor, 0).
IFS=. read -r major minor _ <<<"$version"
want_ms=$(((10#$major << 16) | 10#$minor))
mapfile -t words < <(od -An -tu4 -v -w4 "$scratch/version.bin" | tr -d ' ')
fixed=""
for ((i = 0; i < ${#words[@]}; i++)); do
    if ((words[i] == 0xFEEF04BD)); then
        fixed="${words[*]:i+2:4}"
        break
    fi
done
[[ $fixed == "$want_ms 0 $want_ms 0" ]] ||
    fail "FILEVERSION and PRODUCTVERSION words are '$fixed', expected '$want_ms 0 $want_ms 0'"

# --- icon group ---------------------------------------------------------------

wrestool -x --type=14 --name=IDI_ICON1 "$exe" >"$scratch/group.ico" ||
    fail "no icon group IDI_ICON1"
expected_icons="\
--icon --index=1 --width=32 --height=32 --bit-depth=1 --palette-size=2
--icon --index=2 --width=32 --height=32 --bit-depth=4 --palette-size=16
--icon --index=3 --width=16 --height=16 --bit-depth=4 --palette-size=16"
icons=$(icotool --list "$scratch/group.ico" 2>&1) || true
[[ $icons == "$expected_icons" ]] || fail "icon group holds"$'\n'"$icons"$'\n'"expected"$'\n'"$expected_icons"
# The images themselves are the committed ones, pixel for pixel.
mkdir "$scratch/built" "$scratch/committed"
icotool -x -o "$scratch/built" "$scratch/group.ico" 2>/dev/null || true
icotool -x -o "$scratch/committed" "$icon"
for png in "$scratch"/committed/*.png; do
    name=$(basename "$png" | sed 's/^[^_]*_//')
    cmp -s "$png" "$scratch/built/group_$name" || fail "icon image $name differs from $icon"
done

# --- manifest -----------------------------------------------------------------

if wrestool -x --raw --type=24 --name=1 "$exe" >"$scratch/manifest.xml" 2>/dev/null &&
    [[ -s $scratch/manifest.xml ]]; then
    while read -r what pattern; do
        grep -q -E "$pattern" "$scratch/manifest.xml" || fail "manifest lacks $what"
    done <<'EOF2'
common-controls-6 name="Microsoft.Windows.Common-Controls"[^>]*version="6\.0\.0\.0"
per-monitor-v2 <dpiAwareness[^>]*>PerMonitorV2</dpiAwareness>
per-monitor-fallback <dpiAware[^>]*>true/pm</dpiAware>
windows-10-and-11 <supportedOS Id="\{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a\}"/>
as-invoker requestedExecutionLevel level="asInvoker"
EOF2
else
    fail "no manifest resource (type 24, id 1)"
fi

# --- the PE header -------------------------------------------------------------

"$objdump" -p "$exe" >"$scratch/headers.txt"
grep -q -E '^Subsystem[[:space:]]+00000002' "$scratch/headers.txt" ||
    fail "not a GUI-subsystem program: $(grep '^Subsystem' "$scratch/headers.txt")"
# Only DLLs every Windows has; a MinGW runtime DLL here means a user would
# have to find it.
while read -r dll; do
    case "${dll,,}" in
    kernel32.dll | user32.dll | gdi32.dll | comctl32.dll | advapi32.dll | msvcrt.dll | shell32.dll | ole32.dll) ;;
    *) fail "needs $dll, which Windows does not ship" ;;
    esac
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' "$scratch/headers.txt")
# ASLR with 64-bit addresses (0x20, 0x40) and DEP (0x100).
characteristics=$(sed -n 's/^DllCharacteristics[[:space:]]*//p' "$scratch/headers.txt")
(((0x$characteristics & 0x160) == 0x160)) ||
    fail "DllCharacteristics $characteristics lack dynamic base, high-entropy VA or NX compatibility"

if ((failures)); then
    exit 1
fi
echo "ruvodavedor.exe resources and headers OK"
