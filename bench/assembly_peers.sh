#!/usr/bin/env bash
# One assembly of three greyscale 6000 x 4000 JPEG files into an RGB JPEG, by our program and by
# its peers on the same files: wall time, peak memory, the ratios side by side and the goals they
# are held to. Ours is held to them by its time to the result written, what a person waits for in
# the window; its whole process's time and ratios stand beside, with the shut-down that follows the
# result, which waits for the picture plug-in's unload delay, a wait the program makes on purpose.
# A peer that is not installed is skipped with a line saying so. The program's home
# is made once beside the sources, as an installation leaves it, so that no run registers the
# plug-in again.
#   assembly_peers.sh <folder of the benchmark programs>
set -euo pipefail

bin=$(cd "${1:?usage: assembly_peers.sh <folder of the benchmark programs>}" && pwd)
ours="$bin/bench_assembly"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$ours" --sources "$work"
cd "$work"

# Wall seconds and peak resident kilobytes of one run; what it printed is left in $work/out, and
# the moment it started (seconds since the epoch) in $work/started.
measure() {
  date +%s.%N >"$work/started"
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>"$work/err" || {
    cat "$work/err" >&2
    return 1
  }
  cat "$work/time"
}

# a / b with two decimals, and whether it is at most the goal.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
verdict() { awk -v r="$1" -v g="$2" 'BEGIN { print (r <= g ? "met" : "MISSED") }'; }

read -r idle_wall idle_kb < <(measure "$ours" --idle "$work")
read -r our_wall our_kb < <(measure "$ours" --assemble "$work" "$work/ours.jpg")
our_result=$(awk -v started="$(cat "$work/started")" '/^result written at / { printf "%.2f", $4 - started }' "$work/out")
# "shut-down: 0.312 s wall, 3.6 ms CPU"
read -r down_wall down_cpu < <(awk '/^shut-down: / { printf "%.2f %s\n", $2, $5 }' "$work/out")
# Three 8-bit sources and the 24-bit result.
bitmaps_kb=$(( (3 * 6000 * 4000 + 6000 * 4000 * 3) / 1024 ))
added_kb=$(( our_kb - idle_kb ))
memory=$(ratio "$added_kb" "$bitmaps_kb")
printf '%-12s %8s s to the result written, the time held to the goals against the peers\n' ours "$our_result"
printf '%-12s %8s s %10s KiB peak, the whole process (%s KiB added over an idle start of %s s; bitmaps %s KiB)\n' \
  ours "$our_wall" "$our_kb" "$added_kb" "$idle_wall" "$bitmaps_kb"
printf "%-12s %8s s wall, %s ms CPU: the shut-down after the result, which waits for the picture plug-in's unload delay\n" \
  ours "$down_wall" "$down_cpu"
printf '%-12s memory added / bitmaps held = %s (goal: at most 1.2, %s)\n' ours "$memory" "$(verdict "$memory" 1.2)"

peer() {
  local name=$1 tool=$2 goal=$3
  shift 3
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$name: not installed, skipped"
    return
  fi
  local wall kb r
  read -r wall kb < <(measure "$@") || { echo "$name: failed"; return; }
  r=$(ratio "$our_result" "$wall")
  # The verdict ends the line, where a reader looks for it.
  printf '%-12s %8s s %10s KiB peak; ours / %s: whole process %s, to the result written %s' \
    "$name" "$wall" "$kb" "$name" "$(ratio "$our_wall" "$wall")" "$r"
  if [[ $goal != - ]]; then printf ' (goal: at most %s, %s)' "$goal" "$(verdict "$r" "$goal")"; fi
  echo
}

# The goals, on our time to the result written: 1.2 x libvips and 0.15 x ImageMagick; when the
# run is restricted to two cores (taskset -c 0,1 assembly_peers.sh ...), where the rows have fewer
# threads to share, 1.5 x libvips alone.
cores=$(nproc)
vips_goal=1.2
magick_goal=0.15
if (( cores <= 2 )); then vips_goal=1.5 magick_goal=-; fi
echo "on $cores cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
peer libvips vips "$vips_goal" vips bandjoin "r.jpg g.jpg b.jpg" "vips.jpg[Q=75]"
peer ImageMagick convert "$magick_goal" convert r.jpg g.jpg b.jpg -combine -quality 75 magick.jpg
