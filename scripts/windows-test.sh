#!/usr/bin/env bash
# Cross-builds the 32-bit Windows DLL (csvconvert.dll) and its test host with
# mingw-w64, then runs the host under Wine and exits with its status.
#
# Installs what is missing from Debian's packages first (through sudo when not
# root): the i686 mingw-w64 compilers, the i386 architecture with wine32, and
# the ja_JP.UTF-8 locale, under which Wine's ANSI code page is 932 (without it
# a path byte 0x5C after a lead byte is taken for a separator).
#
#   bash scripts/windows-test.sh           # build folder build-win32
#   HANZEN_WIN_BUILD=build-x bash scripts/windows-test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build=${HANZEN_WIN_BUILD:-build-win32}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for p in cmake make g++-mingw-w64-i686 locales wine; do
  installed "$p" || missing+=("$p")
done
if ! installed wine32:i386; then
  # wine32 is an i386 package; adding the architecture again is harmless.
  $sudo dpkg --add-architecture i386
  missing+=(wine32:i386)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
  $sudo localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi

cmake -S windows -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)"

# A private prefix in the build tree, never the user's ~/.wine; the first run
# creates it. Mono and Gecko are not needed by a console program.
export WINEPREFIX="$PWD/$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8

# The host works in a scratch folder under the current one.
status=0
(cd "$build" && wine bin/test_host.exe) || status=$?
wineserver -k 2>/dev/null || true
exit "$status"
