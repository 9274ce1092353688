#!/usr/bin/env bash
# Hostile inputs through `hanzen convert`, each reported on one line with what
# happened (exit status, elapsed time, peak resident memory). The quick ones
# also run in ctest (tests/robustness); this script adds the big ones:
#
#   - sources of random bytes against the Python reference model
#   - a source of 2 GiB and more with no CR (a single record), as one field and
#     as many fields: converted in bounded memory, output checked
#   - settings files of 100 MiB of junk (random bytes; INI-looking lines)
#   - ColCount at its largest, with 65536 column sections
#   - settings paths that are a folder, a FIFO without a writer, /dev/zero
#   - sources that are a folder, a FIFO with and without a writer, /dev/null,
#     /dev/zero (endless), and paths over PATH_MAX and NAME_MAX
#   - destinations that are a FIFO or a device node
#
# usage: scripts/hostile-inputs.sh [HANZEN] [WORKDIR]
#   HANZEN   the tool (default: build/cli/hanzen)
#   WORKDIR  a folder for the big files, removed afterwards (default: a new
#            folder in ${TMPDIR:-/tmp}); the 2 GiB cases need about 7 GiB free
# environment:
#   SKIP_BIG=1     leave out the 2 GiB and 100 MiB cases
#   BIG_MIB=N      size of the one-record source in MiB (default 2049)
#   RANDOM_CASES=N random-byte cases (default 30)
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

HANZEN=$(realpath "${1:-build/cli/hanzen}")
[ -x "$HANZEN" ] || { echo "no hanzen tool at $HANZEN (build first, or name it)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (GNU time) for peak memory" >&2; exit 2; }
WORK=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/hostile-inputs.XXXXXX")
MOUNTED=""
cleanup() {
    [ -n "$MOUNTED" ] && umount "$MOUNTED" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
cd "$WORK"
BIG_MIB=${BIG_MIB:-2049}
FAILED=0

say() { printf '%-52s %s\n' "$1" "$2"; }
bad() { say "$1" "FAULT: $2"; FAILED=$((FAILED + 1)); }
temps() { find "${1:-.}" -maxdepth 1 -name '$$$$$$$$.~kn*' | wc -l; }

# run NAME SECONDS ARGS...: runs hanzen with a deadline (SIGTERM after it,
# SIGKILL 5 s later) and sets STATUS (124 when it timed out), STATS ("elapsed
# s, peak KB") and ERR.
run() {
    local name=$1 seconds=$2
    shift 2
    : > time.txt
    timeout -k 5 "$seconds" /usr/bin/time -f '%e s, peak %M KB' -o time.txt \
        "$HANZEN" "$@" </dev/null >/dev/null 2>err.txt
    STATUS=$?
    STATS=$(grep -v '^Command ' time.txt | tail -n1)
    [ $STATUS -eq 124 ] && STATS="stopped after ${seconds} s"
    ERR=$(head -c 300 err.txt | tr '\n' ' ')
}
# peak_kb: the peak resident memory of the last run, in KB.
peak_kb() { grep -o 'peak [0-9]*' time.txt | tail -n1 | cut -d' ' -f2; }

printf '[Common]\nSeparate=1\nColCount=2\n[Col 0]\nKana=2\n[Col 1]\nAlphabet=2\n[Col 2]\nAlphabet=1\nSpace=1\n' > columns.ini
printf 'a,\xb6\xde\r\n' > small.csv

echo "hanzen: $HANZEN"
echo "work:   $WORK"
echo

# --- random bytes ------------------------------------------------------------
if python3 "$ROOT/tests/robustness/random_bytes.py" --hanzen "$HANZEN" \
        --cases "${RANDOM_CASES:-30}" --seed "$RANDOM" --max-size 3000000 > random.txt 2>&1; then
    say "random-byte sources vs the reference model" "ok: $(tail -n1 random.txt)"
else
    bad "random-byte sources vs the reference model" "$(grep -v ': ok' random.txt | head -5 | tr '\n' ' ')"
fi

# --- one record of 2 GiB and more --------------------------------------------
# A 1 MiB block of whole repeats of the pattern, so that the expected output is
# the converted pattern repeated: ｶﾞﾊﾟ become ガパ, the rest stays.
one_record() {  # NAME SEPARATE PATTERN CONVERTED
    local name=$1 separate=$2 pattern=$3 converted=$4
    printf '[Common]\nSeparate=%s\n[Col 0]\nKana=2\n' "$separate" > big.ini
    python3 - "$BIG_MIB" "$pattern" > big.csv <<'EOF'
import sys
mib, pattern = int(sys.argv[1]), bytes.fromhex(sys.argv[2])
block = pattern * ((1 << 20) // len(pattern))
out = sys.stdout.buffer
for _ in range(mib):
    out.write(block)
EOF
    run "$name" 1800 convert big.csv big.out --settings big.ini
    if [ $STATUS -ne 0 ]; then
        bad "$name" "exit $STATUS ($STATS) $ERR"
    elif python3 - "$BIG_MIB" "$pattern" "$converted" <<'EOF' | cmp -s - big.out; then
import sys
mib, pattern, converted = int(sys.argv[1]), bytes.fromhex(sys.argv[2]), bytes.fromhex(sys.argv[3])
block = converted * ((1 << 20) // len(pattern))
out = sys.stdout.buffer
for _ in range(mib):
    out.write(block)
out.write(b"\r\n")
EOF
        say "$name" "ok: $(stat -c %s big.csv) -> $(stat -c %s big.out) bytes, $STATS"
    else
        bad "$name" "output differs from the expected ($STATS)"
    fi
    rm -f big.csv big.out big.ini
}
if [ -z "${SKIP_BIG:-}" ]; then
    # ｶﾞﾊﾟAB1 (8 bytes) -> ガパAB1; as one field, then with a comma in each repeat
    one_record "${BIG_MIB} MiB, no CR, one field" 0 b6decadf41423120 834b837041423120
    one_record "${BIG_MIB} MiB, no CR, a field per 8 bytes" 1 b6decadf4142312c 834b83704142312c
fi

# --- settings of 100 MiB of junk ---------------------------------------------
if [ -z "${SKIP_BIG:-}" ]; then
    head -c 100M /dev/urandom > junk.ini
    run "settings: 100 MiB of random bytes" 600 convert small.csv out.csv --settings junk.ini
    [ $STATUS -eq 0 ] && say "settings: 100 MiB of random bytes" "ok: exit 0, $STATS" ||
        bad "settings: 100 MiB of random bytes" "exit $STATUS ($STATS) $ERR"
    python3 - > junk.ini <<'EOF'
import random, sys
rng = random.Random(1)
out = sys.stdout.buffer
keys = [b"Convert", b"Kana", b"ToHira", b"Hiragana", b"Space", b"Alphabet", b"ColCount", b"Separate"]
size = 0
while size < 100 << 20:
    lines = []
    for _ in range(4096):
        r = rng.random()
        if r < 0.05:
            lines.append(b"[Col %d]" % rng.randrange(-10, 200000))
        elif r < 0.06:
            lines.append(b"[Common]")
        elif r < 0.5:
            lines.append(b"%s=%d" % (rng.choice(keys), rng.randrange(-2**31, 2**31)))
        else:
            lines.append(b"K%x=%s" % (rng.getrandbits(40), b"v" * rng.randrange(0, 3000)))
    chunk = b"\n".join(lines) + b"\n"
    out.write(chunk)
    size += len(chunk)
EOF
    run "settings: 100 MiB of INI-looking lines" 600 convert small.csv out.csv --settings junk.ini
    [ $STATUS -eq 0 ] && say "settings: 100 MiB of INI-looking lines" "ok: exit 0, $STATS" ||
        bad "settings: 100 MiB of INI-looking lines" "exit $STATUS ($STATS) $ERR"
    rm -f junk.ini
fi

# --- ColCount at its largest -------------------------------------------------
python3 - <<'EOF'
# 65536 column sections, each with an option set of its own; a record with a
# field per column holding a few characters, and one holding every byte value.
lines = [b"[Common]", b"Separate=1", b"ColCount=2147483647"]
keys = [b"Convert", b"Kana", b"ToHira", b"Hiragana", b"Space", b"Alphabet"]
for k in range(65536):
    lines.append(b"[Col %d]" % k)
    lines += [b"%s=%d" % (key, (k >> (2 * i)) & 3) for i, key in enumerate(keys)]
open("wide.ini", "wb").write(b"\n".join(lines) + b"\n")
open("wide_few.csv", "wb").write(b",".join([b"\xb6\xde\x82\xa0A1 "] * 65536) + b"\r\n")
every = bytes(b for b in range(256) if b not in (0x0D, 0x1A, 0x2C))
open("wide_every.csv", "wb").write(b",".join([every] * 65536) + b"\r\n")
EOF
run "ColCount=2147483647, 65536 sections: load" 120 convert /dev/null out.csv --settings wide.ini
[ $STATUS -eq 0 ] && say "ColCount=2147483647, 65536 sections: load" "ok: $STATS" ||
    bad "ColCount=2147483647, 65536 sections: load" "exit $STATUS ($STATS) $ERR"
# Each column keeps a converter, and each converter the lookup tables of its
# option set, which grow with the bytes they meet: with an option set per
# column, memory grows with columns times distinct bytes, not with the source.
# Anything above 256 MiB here counts as a fault; the second run is capped at
# 4 GB of address space so that it cannot take the machine down.
name="  + a record of 65536 short fields (512 KiB)"
run "$name" 300 convert wide_few.csv out.csv --settings wide.ini
[ $STATUS -eq 0 ] && [ "$(peak_kb)" -lt 262144 ] && say "$name" "ok: $STATS" ||
    bad "$name" "exit $STATUS, $STATS $ERR"
name="  + 65536 fields of every byte (16 MiB), 4 GB cap"
( ulimit -v 4000000; run "$name" 300 convert wide_every.csv out.csv --settings wide.ini
  echo "$STATUS" > status.txt; echo "$STATS $ERR" > stats.txt )
STATUS=$(cat status.txt)
[ "$STATUS" -eq 0 ] && [ "$(peak_kb)" -lt 262144 ] && say "$name" "ok: $(cat stats.txt)" ||
    bad "$name" "exit $STATUS, $(cat stats.txt); temporary files left: $(temps)"

rm -f wide.ini wide_few.csv wide_every.csv

# --- settings paths that are no file -----------------------------------------
# A folder, a FIFO without a writer and an endless device are no settings
# file the tool can read: refused at once (exit 3), nothing written.
mkdir folder.ini && mkfifo fifo.ini
for s in folder.ini fifo.ini /dev/zero; do
    rm -f out.csv
    run "settings path: $s" 20 convert small.csv out.csv --settings "$s"
    if [ $STATUS -eq 3 ] && [ ! -e out.csv ]; then
        say "settings path: $s" "ok: refused, $STATS"
    else
        bad "settings path: $s" "exit $STATUS ($STATS) $ERR"
    fi
done

# --- sources that are no regular file -----------------------------------------
run "source: a folder" 20 convert folder.ini out.csv
[ $STATUS -eq 3 ] && say "source: a folder" "ok: refused: $ERR" || bad "source: a folder" "exit $STATUS $ERR"

mkfifo fifo.csv
( exec 3>fifo.csv; printf 'x,y\r\nz' >&3; sleep 0.2; exec 3>&- ) &
run "source: a FIFO, writer writes two lines and closes" 20 convert fifo.csv out.csv
wait
[ $STATUS -eq 0 ] && [ "$(cat out.csv)" = $'x,y\r\nz\r' ] &&
    say "source: a FIFO, writer writes two lines and closes" "ok: converted, $STATS" ||
    bad "source: a FIFO, writer writes two lines and closes" "exit $STATUS $ERR"

run "source: a FIFO without a writer" 3 convert fifo.csv out.csv
say "source: a FIFO without a writer" "exit $STATUS ($STATS): blocks in open(2) waiting for a writer, as any reader of a FIFO; temporary files: $(temps)"

run "source: /dev/null" 20 convert /dev/null out.csv
[ $STATUS -eq 0 ] && [ ! -s out.csv ] && say "source: /dev/null" "ok: empty destination" ||
    bad "source: /dev/null" "exit $STATUS $ERR"

run "source: /dev/zero (endless), 5 s" 5 convert /dev/zero out.csv
left=$(find . -maxdepth 1 -name '$$$$$$$$.~kn*' -printf '%s')
say "source: /dev/zero (endless), 5 s" "exit $STATUS ($STATS): one endless record; stopped by SIGTERM, it leaves its temporary file (${left:-none} bytes)"
rm -f ./'$$$$$$$$.~kn'*
mkdir disk
if mount -t tmpfs -o size=1m hanzen-hostile disk 2>/dev/null; then
    MOUNTED=$WORK/disk
    printf 'old\r\n' > disk/out.csv
    run "source: /dev/zero into a 1 MiB tmpfs" 60 convert /dev/zero disk/out.csv
    if [ $STATUS -eq 3 ] && [ "$(cat disk/out.csv)" = $'old\r' ] && [ "$(temps disk)" -eq 0 ]; then
        say "source: /dev/zero into a 1 MiB tmpfs" "ok: disk full, old destination kept, no temporary file: $ERR"
    else
        bad "source: /dev/zero into a 1 MiB tmpfs" "exit $STATUS, temporary files $(temps disk) $ERR"
    fi
    umount disk && MOUNTED=""
else
    say "source: /dev/zero into a 1 MiB tmpfs" "skipped: cannot mount a tmpfs (needs root)"
fi

# --- paths longer than the system takes ----------------------------------------
long_name=$(printf 'n%.0s' $(seq 256))
long_path=$(printf 'd/%.0s' $(seq 2100))x.csv
for c in "source name over NAME_MAX:$long_name:out.csv" "source path over PATH_MAX:$long_path:out.csv" \
         "destination name over NAME_MAX:small.csv:$long_name" "destination path over PATH_MAX:small.csv:$long_path"; do
    IFS=: read -r name s d <<<"$c"
    run "$name" 20 convert "$s" "$d"
    grep -q '(code 3)' err.txt && say "$name" "ok: exit $STATUS, code 3 (ENAMETOOLONG)" ||
        bad "$name" "exit $STATUS $ERR"
done

# --- destinations that are no regular file --------------------------------------
mkfifo dst.fifo
mknod dst.null c 1 3 2>/dev/null
for d in dst.fifo dst.null; do
    [ -e "$d" ] || { say "destination: $d" "skipped: mknod refused"; continue; }
    run "destination: $d" 20 convert small.csv "$d"
    if [ $STATUS -eq 3 ] && [ ! -f "$d" ] && [ "$(temps)" -eq 0 ]; then
        say "destination: $d" "ok: refused, left as it was: $ERR"
    else
        bad "destination: $d" "exit $STATUS; now $(stat -c %F "$d") $ERR"
    fi
done

echo
[ $FAILED -eq 0 ] && echo "no fault found" || echo "$FAILED fault(s) found"
exit $((FAILED > 0))
