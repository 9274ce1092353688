#!/usr/bin/env bash
# Installs the build dependencies, builds in Release and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# The Python module too, for Debian's Python (the one its packages serve).
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DHANZEN_PYTHON=ON -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
