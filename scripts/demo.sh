#!/usr/bin/env bash
# Installs the build dependencies, builds the tool hanzen in Release (showing
# the build's progress) and converts the example customer list: readings to
# full-width katakana, codes and phone numbers to ASCII. Ends with where
# hanzen is and what to try next.
#
# HANZEN_BUILD_DIR names the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${HANZEN_BUILD_DIR:-build}

bash scripts/install-deps.sh
echo "== configuring the build in $build/"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
echo "== building hanzen"
cmake --build "$build" -j"$(nproc)" --target hanzen_tool
hanzen=$build/cli/hanzen

out=$(mktemp -d)/customers-converted.csv
"$hanzen" convert examples/customers.csv "$out" --settings examples/customers.ini
echo
echo "== examples/customers.csv (shown decoded from code page 932)"
iconv -f CP932 -t UTF-8 examples/customers.csv
echo "== converted with examples/customers.ini -> $out"
iconv -f CP932 -t UTF-8 "$out"
echo
where=$(cd "$(dirname "$hanzen")" && pwd)/hanzen
if [ "$where" = "$hanzen" ]; then echo "hanzen is built: $hanzen"; else echo "hanzen is built: $hanzen ($where)"; fi
echo "Next, see what a conversion changes before writing anything:"
echo "  $hanzen convert --diff examples/customers.csv --settings examples/customers.ini"
echo "Then '$hanzen --help', and 'sudo cmake --install $build' to put hanzen on the PATH"
echo "with its manual page (README.md, Installing)."
