#!/usr/bin/env bash
# scripts/demo.sh, the README's first command, into a scratch build folder:
# it shows the build's progress, converts the example, says where hanzen is,
# and the next command it suggests works.
#
#   demo_test.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; cat "$tmp/log" >&2; exit 1; }

HANZEN_BUILD_DIR=$tmp/build bash "$source/scripts/demo.sh" > "$tmp/log" 2>&1 || fail "demo.sh failed"
grep -qE '^\[ *[0-9]+%\] ' "$tmp/log" || fail "no build progress shown"
grep -qF 'C0001,山田太郎,ヤマダ タロウ,03-1234-5678,東京都新宿区' "$tmp/log" || fail "no converted example shown"
built=$(sed -n 's/^hanzen is built: \([^ ]*\).*/\1/p' "$tmp/log")
[ -x "$built" ] || fail "the hanzen it names ('$built') is no program"
next=$(grep -A1 '^Next' "$tmp/log" | tail -1)
(cd "$source" && eval "$next") > "$tmp/next" || fail "the next command fails: $next"
grep -q 'changed fields per column' "$tmp/next" || fail "the next command shows no preview: $next"
echo "demo.sh: ok"
