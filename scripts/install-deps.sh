#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages, when some
# of it is missing. Uses sudo when not run as root.
#   --web  also what the page of web/ needs: emscripten to build it, Chromium,
#          its driver and Selenium to test it, a Japanese font for its
#          screenshots
set -euo pipefail

packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev googletest libbenchmark-dev python3
  pybind11-dev python3-dev python3-dask python3-distributed python3-pandas python3-pytest
  dpkg-dev lintian  # these two make and check the Debian package (tests/install)
  acl)  # setfacl, for the test that a replaced destination keeps its ACL
if [ "${1:-}" = "--web" ]; then
  packages+=(emscripten chromium chromium-driver python3-selenium fonts-ipafont-gothic)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
