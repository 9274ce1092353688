#!/usr/bin/env bash
# The page's tests: builds the tool (build/) and the page (build-web/), then
# runs the module against the tool and the page itself in headless Chromium.
# Screenshots are kept in build-web/web/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --web
if [ ! -x build/cli/hanzen ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j"$(nproc)" --target hanzen_tool
fi
bash scripts/web-build.sh >/dev/null

# Debian's Selenium belongs to Debian's Python.
python=/usr/bin/python3
export PYTHONDONTWRITEBYTECODE=1
$python tests/web/module_test.py --hanzen build/cli/hanzen --site build-web/web/site --cases 300
$python tests/web/page_test.py --hanzen build/cli/hanzen --site build-web/web/site \
  --artifacts build-web/web/artifacts
