#!/usr/bin/env bash
# Builds the page and its WebAssembly module into build-web/web/site with
# Debian's emscripten (installed by scripts/install-deps.sh --web).
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian's emscripten finds its JavaScript tools through NODE_PATH.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
emcmake cmake -S . -B build-web -DHANZEN_WEB=ON >/dev/null
cmake --build build-web -j"$(nproc)"
