#!/usr/bin/env bash
# Builds the libFuzzer programs of fuzz/ with clang in build-fuzz and runs each
# for SECONDS (default 60).
#
#   bash fuzz/run.sh [SECONDS]
#
# Installs what is missing with apt-get (through sudo when not root): cmake,
# make, clang and the clang runtime package that holds libFuzzer. Each target
# starts from its seed corpus fuzz/corpus/<name>/ (left untouched) and keeps
# what it finds new in build-fuzz/corpus/<name>/. A crash, failed check, leak,
# timeout or running out of memory is saved as build-fuzz/findings/<name>/...;
# replay it with build-fuzz/fuzz/<name>_fuzz FILE (or the <name>_fuzz_replay
# program of any build). The script exits non-zero when any target found one.
set -euo pipefail

seconds="${1:-60}"
case "$seconds" in
  '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;;
esac

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="$root/build-fuzz"
targets=(convert settings driver formats)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

apt_install() {
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@"
}

# Whether clang++ links a libFuzzer program with the sanitizers used here.
can_link_fuzzer() {
  command -v clang++ > /dev/null 2>&1 || return 1
  local dir ok=1
  dir="$(mktemp -d)"
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    > "$dir/probe.cpp"
  if clang++ -fsanitize=fuzzer,address,undefined "$dir/probe.cpp" -o "$dir/probe" > /dev/null 2>&1; then
    ok=0
  fi
  rm -rf "$dir"
  return "$ok"
}

missing=()
command -v cmake > /dev/null 2>&1 || missing+=(cmake)
command -v make > /dev/null 2>&1 || missing+=(make)
command -v clang++ > /dev/null 2>&1 || missing+=(clang)
if [ "${#missing[@]}" -gt 0 ] || ! can_link_fuzzer; then
  as_root apt-get update
  if [ "${#missing[@]}" -gt 0 ]; then
    apt_install "${missing[@]}"
  fi
  if ! can_link_fuzzer; then
    # libFuzzer and the sanitizer runtimes: a package of clang's own version
    # (libclang-rt-14-dev for clang 14), or the unversioned one
    major="$(clang++ --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)"
    apt_install "libclang-rt-$major-dev" || apt_install libclang-rt-dev || true
  fi
  if ! can_link_fuzzer; then
    echo "clang++ cannot link a program with -fsanitize=fuzzer,address,undefined" >&2
    exit 1
  fi
fi

# A build folder configured from another source folder cannot be reused.
if [ -f "$build/CMakeCache.txt" ]; then
  configured="$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")"
  if [ "$(realpath -m "$configured")" != "$(realpath -m "$root")" ]; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
  fi
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHANZEN_FUZZ=ON -DHANZEN_TESTS=OFF -DHANZEN_BENCH=OFF
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/%/_fuzz}"

# The driver target writes files for every input; memory is faster than disk.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi

found=()
for name in "${targets[@]}"; do
  corpus="$build/corpus/$name"
  findings="$build/findings/$name"
  mkdir -p "$corpus" "$findings"
  args=(
    -max_total_time="$seconds"
    -rss_limit_mb=2048
    -timeout=30
    -max_len=4096
    -print_final_stats=1
    -artifact_prefix="$findings/"
  )
  if [ -f "$here/$name.dict" ]; then
    args+=(-dict="$here/$name.dict")
  fi
  echo "== $name: ${seconds}s"
  if ! "$build/fuzz/${name}_fuzz" "${args[@]}" "$corpus" "$here/corpus/$name"; then
    found+=("$name")
  fi
done

if [ "${#found[@]}" -gt 0 ]; then
  echo "findings in: ${found[*]} (see $build/findings/)" >&2
  exit 1
fi
echo "no findings"
