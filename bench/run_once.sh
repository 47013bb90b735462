#!/usr/bin/env bash
# Runs a benchmark program once, briefly, as the tests do: every benchmark at its smallest
# arguments only, for a single iteration where the benchmark does not fix its count. What it
# prints is the program's own output.
#   run_once.sh <benchmark program>
set -euo pipefail
program=${1:?usage: run_once.sh <benchmark program>}

# A benchmark's family is its name up to its first argument: a number, a name:value pair or the
# time it is measured by. Of a family, the one whose numbers (arguments, and the values of
# name:value pairs) are smallest, compared in order, runs.
first=$("$program" --benchmark_list_tests | awk -F/ '
  function smaller(a, b,   n, m, i, x, y) {
    n = split(a, x, " "); m = split(b, y, " ")
    for (i = 1; i <= n && i <= m; ++i)
      if (x[i] + 0 != y[i] + 0)
        return x[i] + 0 < y[i] + 0
    return n < m
  }
  {
    family = $1
    for (i = 2; i <= NF && $i !~ /^-?[0-9]+$|:|^(real|manual)_time$/; ++i)
      family = family "/" $i
    key = ""
    for (; i <= NF; ++i) {
      value = $i
      sub(/^[^:]*:/, "", value)
      if (value ~ /^-?[0-9]+$/)
        key = key " " value
    }
    if (!(family in best)) {
      order[++families] = family
      best[family] = $0; keys[family] = key
    } else if (smaller(key, keys[family])) {
      best[family] = $0; keys[family] = key
    }
  }
  END { for (f = 1; f <= families; ++f) print best[order[f]] }' | sed 's/[][().*+?^$|\\{}]/\\&/g' | paste -sd'|')
exec "$program" --benchmark_min_time=0.000001 --benchmark_filter="^($first)\$"
