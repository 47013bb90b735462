# Sourced by the desktop tests: skips (status 77) without Xvfb, xwininfo, xwd or the tools the
# caller lists in $more_tools; makes a scratch folder ($work) and an Xvfb display of 1024 x 768
# ($DISPLAY); fail() prints the scratch folder's logs and keeps them, with a picture of the screen;
# at exit the process in $app_pid, then the window manager and Xvfb, are stopped;
# start_window_manager starts openbox and waits until it manages the screen; find_x_window finds a
# window by its title; poll waits for a condition; wait_for waits for a condition while the program
# runs, holds_while_running is such a step for any process; wait_status waits for a process to end;
# limited runs a command for a time at most.
#
# Every time limit here guards against a hang and measures no speed: each is stretched by
# VNT_TIME_FACTOR (a whole number from 1 to 1000, 1 when unset), which ctest gives from the
# build's configuration, where ./build.sh sets it from how busy the machine is. ctest's own limit
# for the test, stretched alike, comes in VNT_TEST_TIMEOUT: the test stops itself some seconds
# before it, saying on which step, and keeps its screen and logs as a failure does. A test that
# mounts file systems sets $own_mounts: it runs in a mount namespace of its own, so that the kernel
# takes its mounts away with its processes, however they end. Root makes one; a user runs the test
# as the root of a user namespace of its own, where it may mount, wherever the kernel allows that.

factor=${VNT_TIME_FACTOR:-1}
# The build's configuration and ./build.sh refuse anything else; set by hand, a mistake leaves the
# quiet limits, and says so.
if ! [[ $factor =~ ^[1-9][0-9]{0,3}$ ]] || [ "$factor" -gt 1000 ]; then
  echo "VNT_TIME_FACTOR \"$factor\" is not a whole number from 1 to 1000: the limits stay quiet ones" >&2
  factor=1
fi
# The seconds $1 stretched by the factor.
scaled() { echo $(($1 * factor)); }

if [ -n "${own_mounts:-}" ] && [ "${VNT_MOUNT_NAMESPACE:-}" != "$$" ]; then
  for namespaces in "--mount" "--user --map-root-user --mount"; do
    unshare $namespaces --propagation private true 2>/dev/null &&
      VNT_MOUNT_NAMESPACE=$$ exec unshare $namespaces --propagation private -- "$0" "$@"
  done
  echo "skipped: no mount namespace of the test's own can be made here (unshare), as root nor as the" \
    "root of a user namespace of its own: $(unshare --user --map-root-user --mount true 2>&1)"
  exit 77
fi

for tool in Xvfb xwininfo xwd ${more_tools:-}; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
# The test's own output, where a failure is told even from within a command whose output goes to
# a log (the deadline comes at any step).
exec 8>&1 9>&2
# The session's own tools write in a home of the test's own too (openbox keeps its log and its
# sessions in ~/.cache).
mkdir "$work/user"
export HOME="$work/user"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME
xvfb_pid=
app_pid=
wm_pid=
limited_pid=
deadline_pid=
cleanup() {
  [ -n "$deadline_pid" ] && kill "$deadline_pid" 2>/dev/null
  [ -n "$limited_pid" ] && { kill "$limited_pid"; wait "$limited_pid"; } 2>/dev/null
  [ -n "$app_pid" ] && { kill -9 "$app_pid"; wait "$app_pid"; } 2>/dev/null
  [ -n "$wm_pid" ] && { kill "$wm_pid"; wait "$wm_pid"; } 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A failure keeps what tells why beside the test's output (the folder the test runs in, as ctest
# starts it), in <test>.failed: the screen as it was at the failure, and every log of the run, the
# program's own (in the state folder of its home) among them; a run that passes leaves none.
kept="$PWD/$(basename "$0" .sh).failed"
rm -rf "$kept"
# Keeps the screen and the logs in $kept; with $1 "told", prints each log too.
keep_failure() {
  mkdir -p "$kept"
  if xwd -root -silent >"$kept/screen.xwd" 2>/dev/null; then
    command -v convert >/dev/null 2>&1 && convert "$kept/screen.xwd" "$kept/screen.png" 2>/dev/null &&
      rm "$kept/screen.xwd"
  else
    rm -f "$kept/screen.xwd"
  fi
  local log
  while IFS= read -r log; do
    mkdir -p "$kept/$(dirname "$log")"
    cp "$work/$log" "$kept/$log"
    [ "${1:-}" = told ] || continue
    echo "--- $log"
    cat "$work/$log"
  done < <(cd "$work" && find . -name '*.log' -type f | sort)
}
fail() {
  trap '' USR1
  exec >&8 2>&9
  echo "FAILED: $*"
  keep_failure told
  echo "kept for this failure in $kept: $(cd "$kept" && find . -type f | sed 's|^\./||' | sort | paste -sd' ')"
  exit 1
}

# What the test started carries VNT_DESKTOP_RUN, its scratch folder, in its environment. Should the
# test be killed, its own cleanup cut short (kill -9 of it, or of ctest's run), guard, in a session
# of its own that a kill of the test's process tree does not reach, does that cleanup once the test
# is gone: it keeps the screen and logs as a failure does, stops every process of the run, lets go
# of the mounts under the scratch folder and removes it. After a cleanup of the test's own it finds
# the folder gone and has nothing to do.
export VNT_DESKTOP_RUN=$work
guard() {
  while kill -0 "$1" 2>/dev/null; do sleep 1; done
  [ -d "$work" ] || return 0
  [ -s "$work/displayfd" ] && DISPLAY=":$(head -n1 "$work/displayfd")" keep_failure
  local pass pids mount
  for pass in 1 2 3 4 5; do
    pids=$(grep -lsxzF "VNT_DESKTOP_RUN=$work" /proc/[0-9]*/environ | cut -d/ -f3)
    [ -n "$pids" ] || break
    kill -9 $pids 2>/dev/null
    sleep 0.2
  done
  awk -v under="$work/" 'index($2, under) == 1 {print $2}' /proc/self/mounts | sort -r |
    while read -r mount; do umount -l "$mount"; done
  rm -rf "$work"
}
env -u VNT_DESKTOP_RUN setsid -f bash -c "$(declare -f guard keep_failure); work=${work@Q} kept=${kept@Q} guard $$" \
  </dev/null >/dev/null 2>&1 8>&- 9>&-

# The test's own deadline: $deadline_pid signals it (SIGUSR1) $margin seconds before ctest's limit,
# time enough to keep what tells why and to clean up, which ctest's kill would not let happen. The
# step it was on: the functions it was in and the lines they were called from, what the last wait
# waited for, and the command that ran.
waiting_for=
if [ -n "${VNT_TEST_TIMEOUT:-}" ]; then
  margin=$(scaled 15)
  [ "$margin" -gt $((VNT_TEST_TIMEOUT / 4)) ] && margin=$((VNT_TEST_TIMEOUT / 4))
  past_deadline() {
    trap - USR1
    deadline_pid=
    local i where=
    for ((i = 1; i < ${#FUNCNAME[@]} - 1; i++)); do
      where+="${FUNCNAME[i]} from line ${BASH_LINENO[i]} of $(basename "${BASH_SOURCE[i + 1]}"), "
    done
    fail "stopped $margin s before ctest's limit of $VNT_TEST_TIMEOUT s, in ${where:-the script, }running: $1;" \
      "the last wait was for: ${waiting_for:-nothing}"
  }
  trap 'past_deadline "$BASH_COMMAND"' USR1
  ( trap 'kill "$sleeper"; exit' TERM
    sleep $((VNT_TEST_TIMEOUT - margin)) & sleeper=$!
    wait "$sleeper" && kill -USR1 $$ ) </dev/null >/dev/null 2>&1 &
  deadline_pid=$!
fi

# Runs a command for $1 seconds at most (stretched) and answers its status, 124 when it was
# stopped; the test's deadline stops it too.
limited() {
  local seconds status
  seconds=$(scaled "$1")
  shift
  waiting_for="$*"
  timeout "$seconds" "$@" &
  limited_pid=$!
  wait "$limited_pid"; status=$?
  limited_pid=
  return $status
}

# Waits until the command given after $1 holds, for $1 seconds at most (stretched). Counted in
# microseconds: $SECONDS steps at whole seconds, which made a limit of one second anything from
# none to one.
now_us() { echo "${EPOCHREALTIME/[.,]/}"; }
poll() {
  local until=$(($(now_us) + $(scaled "$1") * 1000000))
  shift
  waiting_for="$*"
  until "$@"; do
    [ "$(now_us)" -lt "$until" ] || return 1
    sleep 0.1
  done
}

# The desktop's own libraries keep some memory until the process ends.
# The path is quoted for the sanitizers' own parser, which ends a value at a space.
export LSAN_OPTIONS="suppressions='$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/desktop_lsan.supp'${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
unset VANTREL_HEADLESS SDL_VIDEODRIVER

exec 3> "$work/displayfd"
# Without -noreset the server starts over when its last client leaves, and refuses the next
# program that connects meanwhile, as the next run of a test's window. Without -r a key that a
# busy machine keeps xdotool from letting go of for more than the server's repeat delay (0.66 s)
# is typed again and again: a path typed key by key would come out with a letter repeated. A test
# that needs the server's repeat turns it on for the key it holds (xset r on).
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset -r >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
poll 10 test -s "$work/displayfd"
number=$(head -n1 "$work/displayfd")
[ -n "$number" ] || fail "Xvfb did not start"
export DISPLAY=":$number"

# Answers the X id of the first window whose line in the window tree holds $1 (the title in its
# quotes, or the start of it) once it is on the screen (10 s at most).
x_window() { xwininfo -root -tree 2>/dev/null | grep -F "$1" | awk '{print $1}' | head -n1 | grep .; }
find_x_window() { poll 10 x_window "$1"; }

# Waits until the window $1 shows at least $3 pixels of the colour $2 (RRGGBB), as
# plat_helper_xwd_find in $bin counts them on its picture. What a window shows may wait for a
# program's workers, which a busy machine holds up for seconds: only a picture that never comes
# waits out the 60 s.
shows_colour() {
  xwd -id "$1" -silent >"$work/shot.xwd" 2>/dev/null
  "$bin/plat_helper_xwd_find" "$work/shot.xwd" "$2" "$3"
}
wait_colour() { poll 60 shows_colour "$@"; }

# Whether the program in $app_pid still runs.
alive() { kill -0 "$app_pid" 2>/dev/null; }

# A step of a poll: whether the command given after $1 and $2 holds. The process $1 ending
# meanwhile fails the test with the words $2 (what was waited for, in which case): the wait would
# otherwise last out its limit and blame the condition. The wait is told as the command alone.
holds_while_running() {
  local pid=$1 failure=$2
  shift 2
  waiting_for="$*"
  "$@" && return 0
  kill -0 "$pid" 2>/dev/null || fail "$failure"
  return 1
}

# Waits up to 10 s for a condition (a command) to hold; the program in $app_pid ending meanwhile
# is a failure.
wait_for() { poll 10 holds_while_running "$app_pid" "the program ended while waiting for: $*" "$@"; }

# Whether a window manager manages the screen: it names on the root window a check window of its
# own, which names the manager again, once it has taken the screen (and goes with it).
wm_ready() {
  local check
  check=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ {print $NF}')
  [ -n "$check" ] && xprop -id "$check" -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "$check"
}

# Starts openbox with the arguments given and waits (10 s at most) until it manages the screen:
# a window mapped before that is not framed, and one mapped meanwhile may be left unmapped.
start_window_manager() {
  command -v xprop >/dev/null 2>&1 || fail "xprop is not installed"
  openbox "$@" >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  poll 10 holds_while_running "$wm_pid" "openbox ended at its start" wm_ready && return 0
  fail "openbox did not take the screen within $(scaled 10) s"
}

# Stops the window manager and waits until its check window is gone with it.
stop_window_manager() {
  kill "$wm_pid"
  wait "$wm_pid" 2>/dev/null
  wm_pid=
  poll 10 eval '! wm_ready' || fail "the window manager's check window outlived it"
}

# Waits up to $2 seconds (default 10, stretched) for the process $1 to end and answers its status
# (124 when it did not end).
ended() { ! kill -0 "$1" 2>/dev/null; }
wait_status() {
  poll "${2:-10}" ended "$1" || return 124
  wait "$1"
}
