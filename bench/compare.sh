#!/usr/bin/env bash
# Times `hanzen convert` against cat, nkf and PHP's mb_convert_kana on one
# generated customer list in code page 932, in one run, and prints a table.
#
#   bash bench/compare.sh [SIZE_MB]          # default 200 (10^6 bytes)
#   RUNS=7 LINE_MB=500 bash bench/compare.sh 100
#   WORK=/dev/shm/hanzen-compare bash bench/compare.sh 100   # on tmpfs
#   BASELINE=old/hanzen bash bench/compare.sh 100   # another build's rows too
#
# Installs what is missing from Debian's packages (through sudo when not
# root), builds hanzen in Release in build-bench/, and works in WORK
# (default build-bench/compare/): the generated files stay there (cached by
# size and seed), the outputs are removed at the end unless KEEP=1. On tmpfs
# the file system costs least, so the conversion's own speed shows most.
#
# Each command runs RUNS times (default 5) in rounds, one run of every command
# per round, so that a slow spell of a shared machine hits all of them; the
# median wall time is quoted, peak memory is the largest of the runs. Before
# each run the output is removed and the disks are synced (not timed).
set -euo pipefail

size_mb=${1:-200}
runs=${RUNS:-5}
line_mb=${LINE_MB:-$size_mb}
seed=${SEED:-1}

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
work=${WORK:-$build/compare}
hanzen=$build/cli/hanzen

# --- packages -----------------------------------------------------------------
packages=(cmake g++ make python3 nkf php-cli php-mbstring time strace)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# --- build --------------------------------------------------------------------
echo "building hanzen (Release) in $build" >&2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHANZEN_TESTS=OFF -DHANZEN_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target hanzen_tool >/dev/null

# --- input files and settings -------------------------------------------------
mkdir -p "$work/out"
src=$work/customers-${size_mb}MB-seed$seed.csv
line_src=$work/one-line-${line_mb}MB-seed$seed.csv
field_src=$work/one-field-${line_mb}MB-seed$seed.csv
make_file() {  # make_file PATH SIZE [MODE]: generated once, kept afterwards
  local path=$1 size=$2
  shift 2
  if [ ! -s "$path" ]; then
    echo "generating $path" >&2
    python3 "$root/bench/make_csv.py" "$path.part" "$size" --seed "$seed" "$@"
    mv "$path.part" "$path"
  fi
}
make_file "$src" "$size_mb"
make_file "$line_src" "$line_mb" --one-line
make_file "$field_src" "$line_mb" --one-field
# The same records in the record formats: the text in UTF-8, and every field
# quoted (code page 932), for --encoding=utf-8 and --quoted.
utf8_src=$work/customers-${size_mb}MB-seed$seed.utf8.csv
quoted_src=$work/customers-${size_mb}MB-seed$seed.quoted.csv
if [ ! -s "$utf8_src" ]; then
  echo "generating $utf8_src" >&2
  python3 -c 'import sys; open(sys.argv[2], "wb").write(open(sys.argv[1], "rb").read().decode("cp932").encode("utf-8"))' \
    "$src" "$utf8_src.part" && mv "$utf8_src.part" "$utf8_src"
fi
if [ ! -s "$quoted_src" ]; then
  echo "generating $quoted_src" >&2
  python3 - "$src" "$quoted_src.part" <<'PY'
import sys
with open(sys.argv[1], "rb") as f, open(sys.argv[2], "wb") as out:
    for line in f.read().split(b"\r\n"):
        if line:
            out.write(b",".join(b'"' + field.replace(b'"', b'""') + b'"' for field in line.split(b",")) + b"\r\n")
PY
  mv "$quoted_src.part" "$quoted_src"
fi

# The per-column job: what bench/mb_convert.php does too.
columns_ini=$work/columns.ini
cat > "$columns_ini" <<'EOF'
[Common]
Separate=1
ColCount=4
; columns after the 4th: unchanged
[Col 0]
; customer code: full-width letters and digits to ASCII
[Col 1]
Alphabet=1
; column 2, the name: no section, unchanged
; reading: half-width katakana to full width, marks merged
[Col 3]
Kana=2
; phone: full-width digits and hyphens to ASCII
[Col 4]
Alphabet=1
EOF

# The whole-file job nkf does: half-width katakana to full width everywhere.
kana_ini=$work/kana-everywhere.ini
cat > "$kana_ini" <<'EOF'
[Common]
Separate=1
ColCount=0
[Col 0]
Kana=2
EOF

# --- the commands ---------------------------------------------------------------
# nkf flags: --ic=CP932 --oc=CP932 read and write code page 932 (Windows-31J;
# -S -s would be plain Shift_JIS, the same bytes for this file), -X turns
# half-width katakana into full width (nkf merges a following ﾞ or ﾟ into the
# kana), -m0 stops it from decoding anything that looks like MIME. Line ends
# stay CR LF. It is the nearest whole-file job: it cannot tell one column
# from another.
nkf_flags=(--ic=CP932 --oc=CP932 -X -m0)

keys=(cat dd hanzen hanzen_kana hanzen_j2 hanzen_j4 hanzen_utf8 hanzen_quoted nkf php)
declare -A label=(
  [cat]="cat FILE > OUT"
  [dd]="dd bs=1M conv=fsync (cat + fsync)"
  [hanzen]="hanzen convert (columns.ini)"
  [hanzen_kana]="hanzen convert (kana-everywhere.ini)"
  [hanzen_j2]="hanzen convert --jobs 2 (columns.ini)"
  [hanzen_j4]="hanzen convert --jobs 4 (columns.ini)"
  [hanzen_utf8]="hanzen convert --encoding=utf-8 (UTF-8 copy)"
  [hanzen_quoted]="hanzen convert --quoted (all fields quoted)"
  [nkf]="nkf ${nkf_flags[*]}"
  [php]="php mb_convert.php (KV / a)"
  [base]="BASELINE convert (columns.ini)"
  [base_kana]="BASELINE convert (kana-everywhere.ini)"
  [base_j4]="BASELINE convert --jobs 4 (columns.ini)"
)
# Another build of hanzen beside this one, for before and after in one run.
baseline=${BASELINE:-}
[ -z "$baseline" ] || keys+=(base base_kana base_j4)

timefile=$work/time.txt
# run_once KEY OUT: one run of the command KEY writing OUT; prints
# "wall_seconds peak_kB cpu_seconds" (cpu: user + system).
run_once() {
  local key=$1 out=$2 t0 t1
  local timed=(/usr/bin/time -f '%M %U %S' -o "$timefile")
  rm -f "$out"
  sync
  t0=$EPOCHREALTIME
  case $key in
    cat) "${timed[@]}" cat "$src" > "$out" ;;
    dd) "${timed[@]}" dd if="$src" of="$out" bs=1M conv=fsync status=none ;;
    hanzen) "${timed[@]}" "$hanzen" convert "$src" "$out" --settings "$columns_ini" --jobs 1 ;;
    hanzen_kana) "${timed[@]}" "$hanzen" convert "$src" "$out" --settings "$kana_ini" --jobs 1 ;;
    hanzen_j2) "${timed[@]}" "$hanzen" convert "$src" "$out" --settings "$columns_ini" --jobs 2 ;;
    hanzen_j4) "${timed[@]}" "$hanzen" convert "$src" "$out" --settings "$columns_ini" --jobs 4 ;;
    hanzen_utf8) "${timed[@]}" "$hanzen" convert "$utf8_src" "$out" --settings "$columns_ini" --encoding=utf-8 --jobs 1 ;;
    hanzen_quoted) "${timed[@]}" "$hanzen" convert "$quoted_src" "$out" --settings "$columns_ini" --quoted --jobs 1 ;;
    base) "${timed[@]}" "$baseline" convert "$src" "$out" --settings "$columns_ini" --jobs 1 ;;
    base_kana) "${timed[@]}" "$baseline" convert "$src" "$out" --settings "$kana_ini" --jobs 1 ;;
    base_j4) "${timed[@]}" "$baseline" convert "$src" "$out" --settings "$columns_ini" --jobs 4 ;;
    nkf) "${timed[@]}" nkf "${nkf_flags[@]}" "$src" > "$out" ;;
    php) "${timed[@]}" php "$root/bench/mb_convert.php" "$src" "$out" ;;
    one_line) "${timed[@]}" "$hanzen" convert "$line_src" "$out" --settings "$columns_ini" --jobs 1 ;;
    one_field) "${timed[@]}" "$hanzen" convert "$field_src" "$out" --settings "$columns_ini" --jobs 1 ;;
  esac
  t1=$EPOCHREALTIME
  tail -n 1 "$timefile" | awk -v a="$t0" -v b="$t1" '{ printf "%.4f %d %.2f\n", b - a, $1, $2 + $3 }'
}

# Warm the page cache with the input, so that no command pays for the disk read.
cat "$src" > /dev/null

for key in "${keys[@]}"; do : > "$work/runs.$key"; done
for key in hanzen hanzen_kana hanzen_j2 hanzen_j4 hanzen_utf8 hanzen_quoted; do : > "$work/hashes.$key"; done
for ((round = 1; round <= runs; round++)); do
  echo "round $round of $runs" >&2
  for key in "${keys[@]}"; do
    out=$work/out/$key.csv
    run_once "$key" "$out" >> "$work/runs.$key"
    case $key in
      hanzen*) sha256sum < "$out" >> "$work/hashes.$key" ;;
    esac
  done
done

# --- the table --------------------------------------------------------------------
bytes=$(stat -c %s "$src")
median() {  # median KEY_COLUMN FILE
  sort -n -k"$1,$1" "$2" | awk -v k="$1" '{ v[NR] = $k } END { printf "%.4f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
peak_mb() { awk 'BEGIN { m = 0 } $2 > m { m = $2 } END { printf "%.1f", m / 1024 }' "$1"; }
declare -A secs speed cpu
for key in "${keys[@]}"; do
  secs[$key]=$(median 1 "$work/runs.$key")
  cpu[$key]=$(printf %.2f "$(median 3 "$work/runs.$key")")
  speed[$key]=$(awk -v b="$bytes" -v s="${secs[$key]}" 'BEGIN { printf "%.1f", b / 1e6 / s }')
done

echo
echo "machine: $(nproc) cores ($(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -n 1)), $(uname -r)"
echo "file: $src"
echo "      $bytes bytes ($(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }') MB), $(tr -cd '\r' < "$src" | wc -c) records; median of $runs runs each"
echo "hanzen: $(git -C "$root" describe --always --dirty 2>/dev/null || echo '?') (the working tree as built)"
echo "tools: $(nkf --version | head -n 1 | sed 's/ *$//'); PHP $(php -r 'echo PHP_VERSION;')"
echo
fmt="%-42s %9s %7s %9s %8s %10s %9s\n"
printf "$fmt" "command" "median s" "cpu s" "MB/s" "x cat" "hanzen x" "peak MB"
for key in "${keys[@]}"; do
  printf "$fmt" "${label[$key]}" "${secs[$key]}" "${cpu[$key]}" "${speed[$key]}" \
    "$(awk -v a="${speed[$key]}" -v c="${speed[cat]}" 'BEGIN { printf "%.3f", a / c }')" \
    "$(awk -v h="${speed[hanzen]}" -v a="${speed[$key]}" 'BEGIN { printf "%.2f", h / a }')" \
    "$(peak_mb "$work/runs.$key")"
done
echo "(median s: wall time; cpu s: median user + system time; x cat: the command's MB/s"
echo " over cat's; hanzen x: hanzen convert (columns.ini)'s MB/s over the command's)"
echo "speed-up of --jobs: 2 threads $(awk -v a="${speed[hanzen_j2]}" -v b="${speed[hanzen]}" 'BEGIN { printf "%.2f", a / b }')x, 4 threads $(awk -v a="${speed[hanzen_j4]}" -v b="${speed[hanzen]}" 'BEGIN { printf "%.2f", a / b }')x one thread"
echo "same job as nkf: hanzen (kana-everywhere.ini) is $(awk -v h="${speed[hanzen_kana]}" -v n="${speed[nkf]}" 'BEGIN { printf "%.2f", h / n }')x nkf's speed"

# --- the record formats ------------------------------------------------------------
# The same records: each mode's time over the default mode's, and the MB/s of
# each mode's own file (the UTF-8 copy is larger, the quoted one too).
echo
echo "record formats, --jobs 1, the same records (speed: the default mode's time over the mode's):"
for key in hanzen hanzen_utf8 hanzen_quoted; do
  file=$src
  [ $key = hanzen_utf8 ] && file=$utf8_src
  [ $key = hanzen_quoted ] && file=$quoted_src
  printf "  %-46s %8s s %8s MB/s of %5s MB  speed %s  peak %s MB\n" "${label[$key]}" "${secs[$key]}" \
    "$(awk -v b="$(stat -c %s "$file")" -v s="${secs[$key]}" 'BEGIN { printf "%.1f", b / 1e6 / s }')" \
    "$(awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "%.0f", b / 1e6 }')" \
    "$(awk -v a="${secs[hanzen]}" -v b="${secs[$key]}" 'BEGIN { printf "%.2f", a / b }')" "$(peak_mb "$work/runs.$key")"
done

# --- memory on a single line ------------------------------------------------------
echo
for key in one_line one_field; do
  path=$line_src what="one line (records joined by LF, no CR)"
  [ $key = one_field ] && path=$field_src what="one field (no CR, LF or comma)"
  read -r s kb _ < <(run_once "$key" "$work/out/$key.csv")
  printf "hanzen on %s, %s bytes: %s s, peak %s MB\n" "$what" "$(stat -c %s "$path")" "$s" \
    "$(awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }')"
done

# --- peak memory at every --jobs up to the default ----------------------------------
# The customer file, and the worst case for the buffers: lines of 90 KiB (as
# long as the threads carry whole) of half-width kana, every byte widened.
wide_src=$work/wide-lines-20MB.csv
if [ ! -s "$wide_src" ]; then
  python3 -c 'import sys; open(sys.argv[1], "wb").write((b"\xb6" * 92160 + b"\r\n") * 227)' "$wide_src.part"
  mv "$wide_src.part" "$wide_src"
fi
default_jobs=$(nproc)
[ "$default_jobs" -le 4 ] || default_jobs=4
echo
echo "peak MB by --jobs (1 to the default, $default_jobs):"
for ((j = 1; j <= default_jobs; j++)); do
  out=$work/out/jobs.csv
  rm -f "$out"
  /usr/bin/time -f '%M' -o "$timefile" "$hanzen" convert "$src" "$out" --settings "$columns_ini" --jobs $j
  customers=$(awk '{ printf "%.1f", $1 / 1024 }' "$timefile")
  rm -f "$out"
  /usr/bin/time -f '%M' -o "$timefile" "$hanzen" convert "$wide_src" "$out" --settings "$kana_ini" --jobs $j
  wide=$(awk '{ printf "%.1f", $1 / 1024 }' "$timefile")
  echo "  --jobs $j: customers (columns.ini) $customers MB, long kana lines (kana-everywhere.ini) $wide MB"
done

# --- the syncs ----------------------------------------------------------------------
# What the durability of a conversion costs on this file system: hanzen syncs
# the new file before the rename and the folder after it. Their times, from
# strace -T (which stops the program at these calls alone), median of RUNS.
syncs=$work/syncs.txt
: > "$syncs"
for ((round = 1; round <= runs; round++)); do
  out=$work/out/hanzen_sync.csv
  rm -f "$out"
  sync
  strace -f --seccomp-bpf -T -e trace=fsync,fdatasync,rename,renameat,renameat2 -o "$work/strace.txt" \
    "$hanzen" convert "$src" "$out" --settings "$columns_ini" --jobs 1
  # file sync, rename, folder sync: the calls in their order
  # (a call that another thread's line interrupted ends on a "resumed" line)
  awk '/(fsync|fdatasync|rename)/ && match($0, /<[0-9.]+>$/) { t[++n] = substr($0, RSTART + 1, RLENGTH - 2) }
    END { printf "%.6f %.6f %.6f\n", t[1], t[2], t[3] }' "$work/strace.txt" >> "$syncs"
done
printf "hanzen convert --jobs 1 (columns.ini), median of %s runs: fsync of the new file %.1f ms, rename %.1f ms, fsync of the folder %.1f ms\n" \
  "$runs" "$(awk -v m="$(median 1 "$syncs")" 'BEGIN { print m * 1000 }')" \
  "$(awk -v m="$(median 2 "$syncs")" 'BEGIN { print m * 1000 }')" \
  "$(awk -v m="$(median 3 "$syncs")" 'BEGIN { print m * 1000 }')"
echo "(within its median s above; dd conv=fsync over cat shows a sync of the same size)"

# --- checks -----------------------------------------------------------------------
echo
for key in hanzen hanzen_kana hanzen_j2 hanzen_j4 hanzen_utf8 hanzen_quoted; do
  n=$(sort -u "$work/hashes.$key" | wc -l)
  if [ "$n" -eq 1 ]; then
    echo "${label[$key]}: output byte-identical in all $runs runs ($(cut -c1-16 "$work/hashes.$key" | head -n 1)...)"
  else
    echo "${label[$key]}: OUTPUT DIFFERS BETWEEN RUNS ($n different hashes)"
  fi
done
compare() {  # compare A B WHAT
  if cmp -s "$1" "$2"; then
    echo "$3: identical ($(stat -c %s "$1") bytes)"
  else
    echo "$3: sizes $(stat -c %s "$1") and $(stat -c %s "$2"); $(python3 "$root/bench/count_diff.py" "$1" "$2")"
  fi
}
o=$work/out
compare "$o/hanzen_j2.csv" "$o/hanzen.csv" "hanzen --jobs 2 vs --jobs 1"
compare "$o/hanzen_j4.csv" "$o/hanzen.csv" "hanzen --jobs 4 vs --jobs 1"
compare "$o/hanzen.csv" "$o/php.csv" "hanzen (columns.ini) vs php, the same job"
if [ -n "$baseline" ]; then
  compare "$o/base.csv" "$o/hanzen.csv" "BASELINE vs hanzen (columns.ini)"
  compare "$o/base_kana.csv" "$o/hanzen_kana.csv" "BASELINE vs hanzen (kana-everywhere.ini)"
fi
compare "$o/hanzen_kana.csv" "$o/nkf.csv" "hanzen (kana-everywhere.ini) vs nkf, the same job"
compare "$o/hanzen.csv" "$o/nkf.csv" "hanzen (columns.ini) vs nkf, different jobs (informal)"
compare "$o/cat.csv" "$src" "cat output vs input"
# The modes convert the same records to the same text.
python3 -c 'import sys; open(sys.argv[2], "wb").write(open(sys.argv[1], "rb").read().decode("cp932").encode("utf-8"))' \
  "$o/hanzen.csv" "$o/hanzen.as-utf8.csv"
compare "$o/hanzen_utf8.csv" "$o/hanzen.as-utf8.csv" "hanzen --encoding=utf-8 vs the default mode's output in UTF-8"
echo "(the same-job differences expected: hanzen turns ｰ 0xB0 into － 0x81 0x7C, nkf and PHP"
echo " into ー 0x81 0x5B; the input has $(LC_ALL=C grep -o $'\xb0' "$src" | wc -l) of them)"

if [ "${KEEP:-0}" != 1 ]; then rm -rf "$work/out"; fi

# --- many small files: the syncs each conversion pays ---------------------------
# A conversion syncs its new file before the rename and the destination's
# folder after it, so that a finished conversion survives a power cut. Both
# are paid per file, whatever its size: many small files show them.
small_count=${SMALL_FILES:-200}
small=$work/small
rm -rf "$small"
mkdir -p "$small/in" "$small/out"
head -c 65536 "$src" > "$small/one.csv"
for ((i = 1; i <= small_count; i++)); do cp "$small/one.csv" "$small/in/f$i.csv"; done
sync
t0=$EPOCHREALTIME
"$hanzen" convert "$small"/in/*.csv --output-dir "$small/out" --settings "$columns_ini" --jobs 1 --quiet
t1=$EPOCHREALTIME
awk -v a="$t0" -v b="$t1" -v n="$small_count" \
  'BEGIN { printf "hanzen on %d files of 64 KiB (--output-dir): %.3f s, %.2f ms a file\n", n, b - a, (b - a) * 1000 / n }'
rm -rf "$small"

