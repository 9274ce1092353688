#!/usr/bin/env bash
# Installs the build dependencies, builds in Release and converts the example
# customer list: readings to full-width katakana, codes to ASCII.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" >/dev/null

out=$(mktemp -d)/customers-converted.csv
build/cli/hanzen convert examples/customers.csv "$out" --settings examples/customers.ini
echo "== examples/customers.csv (shown decoded from code page 932)"
iconv -f CP932 -t UTF-8 examples/customers.csv
echo "== converted with examples/customers.ini -> $out"
iconv -f CP932 -t UTF-8 "$out"
