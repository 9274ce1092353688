#!/usr/bin/env bash
# Cross-builds the 32-bit Windows DLL (csvconvert.dll) and its test host with
# mingw-w64, builds the Linux hanzen tool, then runs the Windows tests under
# Wine through ctest and exits with its status: the host's checks of the DLL
# (windows_host), and the DLL's outputs compared byte for byte with the Linux
# tool's for the same inputs and settings (windows_parity).
#
# Installs what is missing from Debian's packages first (through sudo when not
# root): the i686 mingw-w64 compilers, the i386 architecture with wine32, the
# native compiler and python3, and the ja_JP.UTF-8 locale, under which Wine's
# ANSI code page is 932 (without it a path byte 0x5C after a lead byte is
# taken for a separator).
#
#   bash scripts/windows-test.sh           # build folders build-win32, build-win-native
#   HANZEN_WIN_BUILD=build-x bash scripts/windows-test.sh
#   HANZEN_NATIVE_BUILD=build-y bash scripts/windows-test.sh   # the Linux tool's build folder
#   HANZEN_NATIVE_CLI=/path/to/hanzen bash scripts/windows-test.sh  # an existing Linux tool
set -euo pipefail
cd "$(dirname "$0")/.."

build=${HANZEN_WIN_BUILD:-build-win32}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for p in cmake make g++ python3 g++-mingw-w64-i686 locales wine; do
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

# The Linux tool the DLL is compared with; a folder configured before keeps
# its own options.
native=${HANZEN_NATIVE_CLI:-}
if [ -z "$native" ]; then
  native_build=${HANZEN_NATIVE_BUILD:-build-win-native}
  if [ ! -f "$native_build/CMakeCache.txt" ]; then
    cmake -S . -B "$native_build" -DCMAKE_BUILD_TYPE=Release -DHANZEN_TESTS=OFF -DHANZEN_BENCH=OFF >/dev/null
  fi
  cmake --build "$native_build" --target hanzen_tool -j"$(nproc)"
  native="$PWD/$native_build/cli/hanzen"
fi
native=$(realpath "$native")

cmake -S windows -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DHANZEN_NATIVE_CLI="$native" >/dev/null
cmake --build "$build" -j"$(nproc)"

# A private prefix in the build tree, never the user's ~/.wine, made here
# before the first test if missing. Mono and Gecko are not needed by a console
# program. The tests set the same environment themselves (windows/CMakeLists.txt);
# it is exported for wineboot and wineserver.
export WINEPREFIX="$PWD/$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i
  wineserver -w
fi
# One server for every Wine process of the tests, instead of one each, and
# Wine's service processes started now, with no output: started by the first
# test, they would hold its output pipe open for as long as the server lives,
# and ctest would wait for it to close.
status=0
wineserver -p
if wineboot </dev/null >/dev/null 2>&1; then
  ctest --test-dir "$build" --output-on-failure || status=$?
else
  echo "wineboot failed in $WINEPREFIX" >&2
  status=1
fi
wineserver -k 2>/dev/null || true
exit "$status"
