#!/usr/bin/env bash
# Installs the build into a scratch prefix and uses it as a user would: the
# tool and its manual page from the prefix, the README's C example compiled
# with exactly the line the README shows (pkg-config) and run on copies of
# the examples, and a CMake project that finds the library with
# find_package(csvconvert).
#
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$(cd "$2" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/hanzen include/csvconvert.h lib/libcsvconvert.so lib/pkgconfig/csvconvert.pc \
         lib/cmake/csvconvert/csvconvertConfig.cmake share/man/man1/hanzen.1.gz; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
soname=$(objdump -p "$prefix/lib/libcsvconvert.so" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = libcsvconvert.so.1 ] || fail "soname is '$soname', not libcsvconvert.so.1"
[ -e "$prefix/lib/$soname" ] || fail "no $soname beside libcsvconvert.so"

"$prefix/bin/hanzen" --version | grep -q '^hanzen ' || fail "the installed hanzen does not run"
if command -v man >/dev/null; then  # a minimal system may have no man
  page=$(MANPATH=$prefix/share/man man -w hanzen 2>/dev/null || true)
  [ "$page" = "$prefix/share/man/man1/hanzen.1.gz" ] || fail "man -w hanzen gives '$page'"
fi
gzip -dc "$prefix/share/man/man1/hanzen.1.gz" | cmp - "$source/doc/hanzen.1" || fail "the installed manual page differs"

# The README's C example, with its build line, in a folder holding the files
# it names: in.csv and columns.ini as copies of the examples.
work=$tmp/work
mkdir "$work"
awk '/^```c$/ { on = 1; next } /^```$/ { if (on) exit } on' "$source/README.md" > "$work/example.c"
[ -s "$work/example.c" ] || fail "README.md has no C example"
compile=$(grep -m1 '^cc example.c' "$source/README.md") || fail "README.md shows no cc line"
copies=$(grep -m1 '^cp examples/' "$source/README.md") || fail "README.md shows no cp line"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
mkdir "$work/examples" && cp "$source"/examples/* "$work/examples/"
(cd "$work" && eval "$copies" && eval "$compile") || fail "the README's example does not build: $compile"
# The prefix is no folder the dynamic linker searches.
(cd "$work" && LD_LIBRARY_PATH=$prefix/lib ./a.out) || fail "the README's example does not convert"
"$prefix/bin/hanzen" convert "$work/in.csv" "$tmp/expected.csv" --settings "$work/columns.ini" --quiet
cmp "$work/out.csv" "$tmp/expected.csv" || fail "the example's out.csv differs from hanzen convert's"

# A CMake project of the same program.
project=$tmp/project
mkdir "$project"
cp "$work/example.c" "$project/"
cat > "$project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(uses_csvconvert C)
find_package(csvconvert 1 REQUIRED)
add_executable(example example.c)
target_link_libraries(example PRIVATE csvconvert::csvconvert)
CMAKE
cmake -S "$project" -B "$project/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null ||
  fail "find_package(csvconvert) does not configure"
cmake --build "$project/build" >/dev/null || fail "the CMake project does not build"
rm "$work/out.csv"
(cd "$work" && "$project/build/example" >/dev/null) || fail "the CMake-built example does not convert"
cmp "$work/out.csv" "$tmp/expected.csv" || fail "the CMake-built example's out.csv differs"
echo "installed tree, README C example and find_package(csvconvert): ok"
