#!/usr/bin/env bash
# Builds the page and serves it on 127.0.0.1, printing the address to open.
#   bash scripts/web-demo.sh [PORT]      (a free port when none is given)
set -euo pipefail
cd "$(dirname "$0")/.."

command -v emcc >/dev/null || bash scripts/install-deps.sh --web
echo "building the page in build-web/ ..." >&2
if ! log=$(bash scripts/web-build.sh 2>&1); then
  echo "$log" >&2
  exit 1
fi
exec python3 web/serve.py build-web/web/site --port "${1:-0}"
