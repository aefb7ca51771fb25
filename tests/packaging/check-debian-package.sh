#!/usr/bin/env bash
# Packages a build tree with cpack into a scratch directory and runs lintian
# on the .deb, failing on anything lintian reports above pedantic level.
# Usage: check-debian-package.sh CPACK BUILD_DIR CONFIG NAME_VERSION
# Needs the Debian packages dpkg-dev, file and lintian.
set -euo pipefail

if (($# != 4)); then
    echo "usage: $0 CPACK BUILD_DIR CONFIG NAME_VERSION" >&2
    exit 2
fi
cpack=$1 build=$2 config=$3 name_version=$4

missing=()
for need in dpkg-shlibdeps:dpkg-dev file:file lintian:lintian; do
    command -v "${need%%:*}" >/dev/null || missing+=("${need#*:}")
done
if ((${#missing[@]})); then
    echo "missing tools; install with: apt-get install ${missing[*]}" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# cpack first runs the tree's preinstall target, a build of everything; after
# the build that precedes the suite it has nothing to do.
if ! "$cpack" -G DEB ${config:+-C "$config"} --config "$build/CPackConfig.cmake" -B "$work" \
    >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    exit 1
fi

# apt and the README name the file this way; CPack's own default differs.
deb="$work/${name_version}_$(dpkg --print-architecture).deb"
if [[ ! -f $deb ]]; then
    echo "cpack did not make $deb; it made:" >&2
    find "$work" -maxdepth 1 -name '*.deb' >&2
    exit 1
fi

# The text boxes' library comes from its own package, which dpkg-shlibdeps
# has to have found.
depends=$(dpkg-deb --field "$deb" Depends)
if [[ $depends != *libqscintilla2-qt6-* ]]; then
    echo "the package does not depend on QScintilla: Depends: $depends" >&2
    exit 1
fi

# Shown, but not failing: pedantic tags are matters of taste that new
# lintian releases add freely.
lintian --fail-on error,warning,info --display-info --pedantic "$deb"
