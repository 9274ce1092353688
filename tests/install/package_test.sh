#!/usr/bin/env bash
# Makes the Debian package (cpack -G DEB) of the build, checks that it holds
# the files an install puts in place (those named below, and exactly the set
# cmake --install gives), and runs lintian on it, which must report no error.
#
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v lintian >/dev/null || { echo "lintian is not installed (scripts/install-deps.sh installs it)"; exit 77; }

(cd "$build" && cpack -G DEB -B "$tmp" >/dev/null) || fail "cpack -G DEB failed"
deb=$(ls "$tmp"/*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for f in ./usr/bin/hanzen ./usr/lib/libcsvconvert.so.1 ./usr/lib/libcsvconvert.so ./usr/include/csvconvert.h \
         ./usr/share/man/man1/hanzen.1.gz ./usr/lib/pkgconfig/csvconvert.pc \
         ./usr/lib/cmake/csvconvert/csvconvertConfig.cmake ./usr/share/doc/hanzen/copyright; do
  grep -qxF "$f" <<< "$contents" || fail "the package lacks $f"
done
# the same files as cmake --install puts in a prefix (the package's component:
# the Python module, component python, is no part of it)
cmake --install "$build" --prefix "$tmp/prefix" --component Unspecified >/dev/null
installed=$(cd "$tmp/prefix" && find . \( -type f -o -type l \) | sed 's|^\./|./usr/|' | sort)
packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$installed" = "$packaged" ] || fail "the package and an install differ: $(diff <(echo "$installed") <(echo "$packaged"))"
lintian --fail-on error "$deb" 2>/dev/null || fail "lintian reports errors on $(basename "$deb")"
echo "$(basename "$deb"): ok"
