#!/usr/bin/env bash
# PicFlorvane build driver.
#   ./build.sh run     install what is missing, build (Release) and start the program
#   ./build.sh test    install what is missing, build with ASan+UBSan and run every test and each
#                      benchmark once; under CI first parse every source with clang as well
#   ./build.sh tsan    install what is missing, build with ThreadSanitizer and run every test program
#                      under it (about an hour on four cores)
#   ./build.sh bench   install what is missing, the assembly's peers (libvips, ImageMagick) too,
#                      build (Release), run the benchmarks, then time one assembly against the peers
#   ./build.sh fuzz    build the fuzz targets with clang and libFuzzer and run each briefly
set -euo pipefail

cd "$(dirname "$0")"
top=$(pwd)
jobs=$(nproc)

packages=(
  cmake ninja-build g++ pkg-config
  libjpeg62-turbo-dev libsqlite3-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
  libsdl2-dev libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  libx11-dev xvfb xauth x11-utils x11-xserver-utils x11-apps xdotool imagemagick openbox sqlite3 fuse3 libfuse3-dev
)
fuzz_packages=(clang-14 libclang-rt-14-dev)
# The fuzz build: clang, libFuzzer's instrumentation, and its warnings stopping the build.
fuzz_configuration=(-DCMAKE_BUILD_TYPE=Debug -DVNT_TESTS=OFF -DVNT_LIBFUZZER=ON -DVNT_SANITIZE=ON -DVNT_WERROR=ON
  "-DCMAKE_CXX_FLAGS=-O1 -g -fsanitize=fuzzer-no-link")
# The peers the assembly benchmark is timed against, with the timer that measures them all.
bench_packages=(libvips-tools imagemagick time)

# One query for the whole list: a dpkg run each cost a start of the program many seconds.
install_missing() {
  local installed missing=()
  local p
  installed=" $(dpkg-query -W -f='${db:Status-Abbrev}${Package}\n' "$@" 2>/dev/null | awk '/^ii /{printf "%s ", $2}' || true) "
  for p in "$@"; do
    [[ $installed == *" $p "* ]] || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo="" refused=""
  if [ "$(id -u)" -ne 0 ]; then
    # A user cannot install without sudo, nor where sudo refuses them (not in the sudoers file) or
    # wants a password that no terminal can give: name what is missing and what root would run.
    if ! command -v sudo >/dev/null 2>&1; then
      refused="Without sudo they cannot be installed from here"
    elif ! sudo -n true 2>/dev/null && ! { [ -t 0 ] && sudo -v; }; then
      refused="sudo does not let this user install them"
    fi
    if [ -n "$refused" ]; then
      echo "Missing Debian packages: ${missing[*]}" >&2
      echo "$refused; as root, run:" >&2
      echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
      exit 1
    fi
    sudo=sudo
  fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

configure_and_build() {
  local dir=$1
  shift
  cmake -S "$top" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
}

# clang warns of things that g++ lets pass, and CI builds with g++ alone: every source that the
# fuzz build compiles is parsed by clang with that build's own flags, its warnings stopping the
# parse as they stop that build.
clang_check() {
  local dir=$1
  CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$dir" -G Ninja "${fuzz_configuration[@]}" >/dev/null
  "$top/cmake/tools/clang_check.sh" "$dir" "$jobs"
}

# A long log is read from its end: name there each failed check, and the test a hung
# process was running when it was stopped.
recap_failures() {
  echo "== what failed"
  awk '/^[0-9]+\/[0-9]+ Test: /{test=$3; run=""}
       /^\[ RUN      \]/{run=$4}
       /^\[       OK \]|^\[  FAILED  \]/{run=""}
       /: Failure$|^\[  FAILED  \] [^0-9]/{print test ": " $0}
       /^Test (Failed|Timeout)|Subprocess (terminated|aborted)/{if (run != "") print test ": stopped in " run}' "$1" |
    sort -u | tail -60
}

# What did not run, and why, so that "100% tests passed" hides no test that a user or a machine
# without a tool cannot run: the ctest entries that skipped (their line "skipped: ..." and what
# follows it, else their last line, says why), and each GoogleTest case that skipped inside a test
# program that passed, with its reason.
# $1 is ctest's own output, the only one to tell a skipped entry from a passed one; $2 its log.
recap_skips() {
  local skipped
  skipped=$(awk 'FNR == NR { if (/\*\*\*Skipped/) entry[$4] = 1; next }
       /^[0-9]+\/[0-9]+ Test: /{test=$3; said=""; saying=0; run=""; skipping=0; next}
       /^<end of output>$/{if (test in entry) print test ": " said; next}
       /^\[ RUN      \] /{run=$4; skipping=0; next}
       /: Skipped$/ && run != "" {skipping=1; reason=""; next}
       /^\[  SKIPPED \] / {if (skipping) print test ": " run ": " reason; skipping=0; next}
       skipping && NF {reason = reason (reason == "" ? "" : " ") $0}
       /^skipped: / {said=$0; saying=1; next}
       NF && !/^-+$/ {said = saying ? said " " $0 : $0}' "$1" "$2" | sort -u)
  if [ -z "$skipped" ]; then
    echo "== skipped: none"
  else
    echo "== skipped: $(wc -l <<<"$skipped"), and why"
    echo "$skipped"
  fi
}

# How many times slower than a quiet machine this one is as the tests start, which every time
# limit of the tests is multiplied by (VNT_TIME_FACTOR): a limit only guards against a hang, and a
# busy machine must make the tests slower, never failed. The larger of two measures: the load of
# the last minute against the machine's cores, and a fixed loop of this shell timed against the
# 100 ms it takes on a quiet machine of today (a slower processor, or cores shared with busy ones,
# which the load of the whole machine does not tell), the middle one of three. 1 on a quiet
# machine, 1000 at most; a person may set it.
time_factor() {
  if [ -n "${VNT_TIME_FACTOR:-}" ]; then
    [[ $VNT_TIME_FACTOR =~ ^[1-9][0-9]{0,3}$ ]] && [ "$VNT_TIME_FACTOR" -le 1000 ] ||
      { echo "VNT_TIME_FACTOR must be a whole number from 1 to 1000, not \"$VNT_TIME_FACTOR\"" >&2; exit 2; }
    echo "$VNT_TIME_FACTOR"
    return
  fi
  local load times=() start i round
  read -r load _ </proc/loadavg
  for round in 1 2 3; do
    start=$EPOCHREALTIME
    for ((i = 0; i < 60000; i++)); do :; done
    times+=($(( (${EPOCHREALTIME/[.,]/} - ${start/[.,]/}) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 2p |
    awk -v load="$load" -v cores="$(getconf _NPROCESSORS_ONLN)" '{
      byLoad = (load + cores) / cores; byLoop = $1 / 100
      f = int((byLoad > byLoop ? byLoad : byLoop) + 0.5)
      print (f < 1 ? 1 : f > 1000 ? 1000 : f) }'
}

# Sets VNT_TIME_FACTOR for the tests, and says what it is.
choose_time_factor() {
  VNT_TIME_FACTOR=$(time_factor)
  export VNT_TIME_FACTOR
  echo "== time factor of the tests' limits: $VNT_TIME_FACTOR"
}

# The folders and files in /tmp and /dev/shm that the tests of this run made, sorted: the few that
# must stand outside TMPDIR carry the run's mark in their names (VNT_TEST_RUN), so that what other
# runs on the machine make there at the same time is not taken for this run's.
ours_in_tmp() {
  find /tmp /dev/shm -mindepth 1 -maxdepth 1 -name "*-$VNT_TEST_RUN-*" 2>/dev/null | sort
}

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

case "${1:-}" in
  run)
    install_missing "${packages[@]}"
    dir=${BUILD_DIR:-$top/build/release}
    # Configured once; later builds re-run CMake themselves when a build file changes.
    [ -f "$dir/build.ninja" ] || cmake --preset run -B "$dir"
    cmake --build "$dir" -j "$jobs"
    # The picture plug-in registers itself, so that JPEG files open on a fresh machine.
    "$dir/bin/vntregsvr" "$dir/bin/Vt05pcST.so" || echo "warning: the JPEG plug-in could not be registered" >&2
    shift
    exec "$dir/bin/PicFlorvane" "$@"
    ;;
  test)
    install_missing "${packages[@]}"
    dir=${BUILD_DIR:-$top/build/test}
    choose_time_factor
    if [ "${CI:-}" = "true" ]; then
      install_missing "${fuzz_packages[@]}" jq
      clang_check "$dir-clang"
    fi
    # Line tables are all that the sanitizers' traces and a failed test's report read; the full
    # debug information cost a tenth of this build, a quarter of each library source's compile.
    configure_and_build "$dir" -DCMAKE_BUILD_TYPE=Debug -DVNT_SANITIZE=ON -DVNT_WERROR=$werror -DVNT_BENCH=ON \
      -DCMAKE_CXX_FLAGS="-O1" -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1" \
      -DVNT_TIME_FACTOR="$VNT_TIME_FACTOR"
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    cd "$dir"
    # The tests run with a home, a temporary folder (private, as pam_tmpdir makes it) and a runtime
    # folder that are fresh and empty: each test writes only in folders of its own and removes them,
    # so all three must be empty at the end. Nor may anything of this run's be left in /tmp.
    fresh=$(mktemp -d)
    trap 'rm -rf "$fresh"' EXIT
    mkdir -m 0700 "$fresh/home" "$fresh/tmp" "$fresh/runtime"
    VNT_TEST_RUN=$(basename "$fresh")
    export VNT_TEST_RUN
    status=0
    HOME=$fresh/home TMPDIR=$fresh/tmp XDG_RUNTIME_DIR=$fresh/runtime \
      env -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME \
      ctest --output-on-failure -j "$jobs" --timeout $((600 * VNT_TIME_FACTOR)) -O Testing/Temporary/Console.log ||
      status=$?
    recap_skips Testing/Temporary/Console.log Testing/Temporary/LastTest.log
    [ $status -eq 0 ] || recap_failures Testing/Temporary/LastTest.log
    left=$(cd "$fresh" && find home tmp runtime -mindepth 1 | sort)
    left_in_tmp=$(ours_in_tmp)
    if [ -n "$left" ] || [ -n "$left_in_tmp" ]; then
      echo "== the tests left behind (in their HOME, TMPDIR and XDG_RUNTIME_DIR, or in /tmp):"
      printf '%s\n' "$left" "$left_in_tmp" | sed '/^$/d'
      [ $status -ne 0 ] || status=1
    fi
    exit $status
    ;;
  tsan)
    install_missing "${packages[@]}"
    dir=${BUILD_DIR:-$top/build/tsan}
    choose_time_factor
    configure_and_build "$dir" -DCMAKE_BUILD_TYPE=Debug -DVNT_TSAN=ON -DCMAKE_CXX_FLAGS="-O1 -g" \
      -DVNT_TIME_FACTOR="$VNT_TIME_FACTOR"
    # TSan's options are split at spaces: the suppressions' path is quoted inside them, as a
    # checkout's path may hold a space.
    export TSAN_OPTIONS=${TSAN_OPTIONS:-"halt_on_error=0 second_deadlock_stack=1 suppressions='$top/tsan.supp'"}
    cd "$dir"
    ctest --output-on-failure -R '^(VantBase|Platform|VantSgui|PicFlorvane|VantPicture|VantPicStd)Tests[.]' -j 3 || {
      status=$?
      recap_failures Testing/Temporary/LastTest.log
      exit $status
    }
    ;;
  bench)
    install_missing "${packages[@]}" "${bench_packages[@]}"
    dir=${BUILD_DIR:-$top/build/bench}
    configure_and_build "$dir" -DCMAKE_BUILD_TYPE=Release -DVNT_TESTS=OFF -DVNT_BENCH=ON
    # Without a display the GUI benchmarks draw in memory, as the tests do.
    [ -n "${DISPLAY:-}" ] || export VANTREL_HEADLESS=1
    for b in "$dir"/bin/bench_*; do
      [ -x "$b" ] || continue
      echo "== $(basename "$b")"
      "$b" --benchmark_min_time=0.2
    done
    echo "== assembly against its peers"
    "$top/bench/assembly_peers.sh" "$dir/bin"
    ;;
  fuzz)
    install_missing "${packages[@]}" "${fuzz_packages[@]}"
    dir=${BUILD_DIR:-$top/build/fuzz}
    # clang warns of other things than g++ does: its warnings stop this build, as in the CI parse.
    CC=clang-14 CXX=clang++-14 configure_and_build "$dir" "${fuzz_configuration[@]}"
    # Every target runs, whatever an earlier one found; what each found stays in this folder
    # (libFuzzer's crash-*, leak-*, timeout-* files), its scratch corpus and output do not.
    # libFuzzer's progress runs to thousands of lines a target: a target that found nothing is told
    # by its last status and its count of runs; one that found something by all but that progress
    # (its status lines, notes, new functions and the dictionary it recommends).
    found=()
    work=""
    trap 'rm -rf "$work"' EXIT
    for f in "$dir"/bin/fuzz_*; do
      [ -x "$f" ] || continue
      name=$(basename "$f"); name=${name#fuzz_}
      work=$(mktemp -d)
      mkdir "$work/corpus"
      cp -r "$top/fuzz/corpus/$name/." "$work/corpus/" 2>/dev/null || true
      echo "== $name"
      if "$f" -max_total_time="${FUZZ_SECONDS:-60}" "$work/corpus" >"$work/output" 2>&1; then
        grep -E '^#[0-9]+[[:space:]]+DONE |^Done [0-9]+ runs' "$work/output" || true
      else
        found+=("$name")
        awk '/^###### Recommended dictionary/ { skip = 1 }
             !skip && !/^#[0-9]+[[:space:]]|^INFO: |^[[:space:]]+NEW_FUNC/
             /^###### End of recommended dictionary/ { skip = 0 }' "$work/output"
      fi
      rm -rf "$work"
    done
    if [ ${#found[@]} -gt 0 ]; then
      echo "== found something: ${found[*]}" >&2
      exit 1
    fi
    ;;
  *)
    # The usage is the whole comment at the top: a command described there is shown too.
    awk 'NR == 1 { next } !/^#/ { exit } { sub(/^# ?/, ""); print }' "$0"
    exit 2
    ;;
esac
