#!/usr/bin/env bash
# Parses every C++ source of a configured clang build with that build's own flags, compiling
# nothing, so that a warning that would stop the build (its warnings are errors) stops the parse.
# The standard headers, most of a parse, are parsed once per set of flags into a precompiled
# header that the sources of the set reuse.
#   clang_check.sh <configured clang build folder> <parallel jobs>
set -euo pipefail

dir=$(cd "${1:?usage: clang_check.sh <build folder> <jobs>}" && pwd)
jobs=${2:-$(nproc)}
top=$(cd "$(dirname "$0")/../.." && pwd)
work="$dir/syntax-only"
rm -rf "$work"
mkdir -p "$work"

# One line per C++ source of the libraries and the program (not the build's generated ones, nor
# the fuzz targets, which `./build.sh fuzz` compiles with clang itself): its folder, its compiler
# and flags, and the source; tab-separated. Folder and source are quoted for the shell here, the
# flags by CMake already, so that a checkout whose path has spaces parses as any other.
jq -r --arg top "$top/" --arg build "$dir/" '
  unique_by(.file)[]
  | select((.file | ltrimstr($top) | test("^(Platform|VantBase|VantPicture|VantPicStd|VantSgui|PicFlorvane)/"))
      and (.file | startswith($build) | not) and (.file | endswith(".cpp")))
  | .file as $file
  | ((.command | capture("^(?<flags>.*) -o (\\S+|\"[^\"]*\") -c (\\S+|\"[^\"]*\")$"))
     // error("clang_check: no compile command read for " + $file)) as $c
  | [(.directory | @sh), $c.flags, ($file | @sh)] | @tsv' "$dir/compile_commands.json" >"$work/sources"
[ -s "$work/sources" ] || { echo "clang_check: no C++ source of $top in $dir's compile commands" >&2; exit 1; }

# The sets of folder and flags, numbered; each source's parse reads the header of its set. The
# commands name this script's own files by the environment, which needs no quoting.
export CLANG_CHECK_WORK=$work CLANG_CHECK_PRELUDE=$top/cmake/tools/clang_check_prelude.h
cut -f1,2 "$work/sources" | sort -u | awk '{ print NR "\t" $0 }' >"$work/sets"
awk -F'\t' -v headers="$work/headers" '
  NR == FNR {
    set[$2 "\t" $3] = $1
    printf "cd %s && %s -x c++-header \"$CLANG_CHECK_PRELUDE\" -o \"$CLANG_CHECK_WORK/%s.pch\"\n", $2, $3, $1 >headers
    next
  }
  { printf "cd %s && %s -include-pch \"$CLANG_CHECK_WORK/%s.pch\" -fsyntax-only %s\n", $1, $2, set[$1 "\t" $2], $3 }' \
  "$work/sets" "$work/sources" >"$work/parses"

run() { tr '\n' '\0' <"$1" | xargs -0 -n 1 -P "$jobs" bash -c; }
run "$work/headers"
run "$work/parses"
echo "clang: $(wc -l <"$work/sources") sources parsed without a warning"
