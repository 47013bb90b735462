#!/usr/bin/env bash
# Runs a benchmark program once, briefly, as the tests do: every benchmark at its first arguments
# only (as listed, the smallest), for a single iteration where the benchmark does not fix its
# count. What it prints is the program's own output.
#   run_once.sh <benchmark program>
set -euo pipefail
program=${1:?usage: run_once.sh <benchmark program>}

# A benchmark's family is its name up to its first argument: a number, a name:value pair or the
# time it is measured by.
first=$("$program" --benchmark_list_tests | awk -F/ '
  {
    family = $1
    for (i = 2; i <= NF && $i !~ /^-?[0-9]+$|:|^(real|manual)_time$/; ++i)
      family = family "/" $i
    if (!(family in seen)) { seen[family]; print }
  }' | sed 's/[][().*+?^$|\\{}]/\\&/g' | paste -sd'|')
exec "$program" --benchmark_min_time=0.000001 --benchmark_filter="^($first)\$"
