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

# One line per C++ source of the tree (not the build's generated ones): its folder, its compiler
# and flags, and the source; tab-separated.
jq -r --arg top "$top/" --arg build "$dir/" '
  unique_by(.file)[]
  | select((.file | startswith($top)) and (.file | startswith($build) | not) and (.file | endswith(".cpp")))
  | (.command | capture("^(?<flags>.*) -o [^ ]+ -c [^ ]+$")) as $c
  | [.directory, $c.flags, .file] | @tsv' "$dir/compile_commands.json" >"$work/sources"

# The sets of folder and flags, numbered; each source's parse reads the header of its set.
cut -f1,2 "$work/sources" | sort -u | awk '{ print NR "\t" $0 }' >"$work/sets"
awk -F'\t' -v work="$work" -v prelude="$top/cmake/tools/clang_check_prelude.h" '
  NR == FNR {
    set[$2 "\t" $3] = $1
    printf "cd \047%s\047 && %s -x c++-header %s -o %s/%s.pch\n", $2, $3, prelude, work, $1 >(work "/headers")
    next
  }
  { printf "cd \047%s\047 && %s -include-pch %s/%s.pch -fsyntax-only %s\n", $1, $2, work, set[$1 "\t" $2], $3 }' \
  "$work/sets" "$work/sources" >"$work/parses"

run() { tr '\n' '\0' <"$1" | xargs -0 -n 1 -P "$jobs" bash -c; }
run "$work/headers"
run "$work/parses"
echo "clang: $(wc -l <"$work/sources") sources parsed without a warning"
