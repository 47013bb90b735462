#!/usr/bin/env bash
# The list of what was skipped that ./build.sh test prints at its end, read from ctest's output and
# log as ctest 3.25 and GoogleTest write them: a ctest entry that skipped, with its "skipped: ..."
# line and what follows it, or else the last line of its output; each case that skipped inside a test program that passed, with its reason; nothing of an
# entry or a case that ran, though its output says "Skipped" or "SKIPPED" in its own words.
set -euo pipefail
top=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
eval "$(sed -n '/^recap_skips() {$/,/^}$/p' "$top/build.sh")"

cat >"$dir/console.log" <<'EOF'
1/4 Test #2: Tests.1of1 .......................   Passed    0.14 sec
2/4 Test #1: desktop_mounts ...................***Skipped   0.11 sec
3/4 Test #3: desktop_said .....................   Passed    0.20 sec
4/4 Test #4: desktop_tool .....................***Skipped   0.01 sec
EOF
entry() { # name, output
  printf '%s\n' "1/3 Testing: $1" "1/3 Test: $1" "Output:" "----------------------------------------------------------" \
    "$2" "<end of output>" "Test time =   0.17 sec" "----------------------------------------------------------" \
    "Test Passed."
}
{
  entry desktop_mounts $'a first line\nskipped: no FUSE here\nfuse: no /dev/fuse'
  entry desktop_tool $'no xdotool'
  entry Tests.1of1 $'[ RUN      ] A.mounts\nx.cpp:3: Skipped\nmounting a tmpfs needs root;\nnot here\n\n[  SKIPPED ] A.mounts (0 ms)\n[ RUN      ] A.runs\nSkipped nothing\n[       OK ] A.runs (1 ms)\n[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] A.mounts'
  entry desktop_said $'[  SKIPPED ] in its own words\npassed'
} >"$dir/LastTest.log"

expected='== skipped: 3, and why
Tests.1of1: A.mounts: mounting a tmpfs needs root; not here
desktop_mounts: skipped: no FUSE here fuse: no /dev/fuse
desktop_tool: no xdotool'
said=$(recap_skips "$dir/console.log" "$dir/LastTest.log")
[ "$said" = "$expected" ] || { printf 'said:\n%s\nnot:\n%s\n' "$said" "$expected"; exit 1; }

grep -v Skipped "$dir/console.log" >"$dir/ran.log"
entry Tests.1of1 $'[ RUN      ] A.runs\n[       OK ] A.runs (1 ms)' >"$dir/LastTest.log"
said=$(recap_skips "$dir/ran.log" "$dir/LastTest.log")
[ "$said" = "== skipped: none" ] || { printf 'with nothing skipped, said:\n%s\n' "$said"; exit 1; }
