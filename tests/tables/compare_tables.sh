#!/usr/bin/env bash
# Every character mapping of the converter equals the reference model's.
set -euo pipefail
dump=$1
here=$(dirname "$0")
diff -u <(PYTHONDONTWRITEBYTECODE=1 python3 "$here/model_dump.py") <("$dump") && echo "all mappings agree"
