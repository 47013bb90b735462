# Sourced by the desktop tests: skips (status 77) without Xvfb, xwininfo, xwd or the tools the
# caller lists in $more_tools; makes a scratch folder ($work) and an Xvfb display of 1024 x 768
# ($DISPLAY); fail() prints the scratch folder's logs and keeps them, with a picture of the screen;
# at exit the process in $app_pid, then the window manager and Xvfb, are stopped;
# start_window_manager starts openbox and waits until it manages the screen; find_x_window finds a
# window by its title; wait_for waits for a condition while the program runs; wait_status waits for
# a process to end.

for tool in Xvfb xwininfo xwd ${more_tools:-}; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
# The session's own tools write in a home of the test's own too (openbox keeps its log and its
# sessions in ~/.cache).
mkdir "$work/user"
export HOME="$work/user"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME
xvfb_pid=
app_pid=
wm_pid=
cleanup() {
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
fail() {
  echo "FAILED: $*"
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
    echo "--- $log"
    cat "$work/$log"
  done < <(cd "$work" && find . -name '*.log' -type f | sort)
  echo "kept for this failure in $kept: $(cd "$kept" && find . -type f | sed 's|^\./||' | sort | paste -sd' ')"
  exit 1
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
for _ in $(seq 100); do
  [ -s "$work/displayfd" ] && break
  sleep 0.1
done
number=$(head -n1 "$work/displayfd")
[ -n "$number" ] || fail "Xvfb did not start"
export DISPLAY=":$number"

# Answers the X id of the first window whose line in the window tree holds $1 (the title in its
# quotes, or the start of it) once it is on the screen (10 s at most).
find_x_window() {
  local id
  for _ in $(seq 100); do
    id=$(xwininfo -root -tree 2>/dev/null | grep -F "$1" | awk '{print $1}' | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Waits until the window $1 shows at least $3 pixels of the colour $2 (RRGGBB), as
# plat_helper_xwd_find in $bin counts them on its picture. What a window shows may wait for a
# program's workers, which a busy machine holds up for seconds: only a picture that never comes
# waits out the 60 s.
wait_colour() {
  local until=$((SECONDS + 60))
  for (( ; ; )); do
    xwd -id "$1" -silent >"$work/shot.xwd" 2>/dev/null
    "$bin/plat_helper_xwd_find" "$work/shot.xwd" "$2" "$3" && return 0
    [ "$SECONDS" -lt "$until" ] || return 1
    sleep 0.1
  done
}

# Whether the program in $app_pid still runs.
alive() { kill -0 "$app_pid" 2>/dev/null; }

# Waits up to 10 s for a condition (a command) to hold; the program in $app_pid ending meanwhile
# is a failure.
wait_for() {
  for _ in $(seq 100); do
    "$@" && return 0
    alive || fail "the program ended while waiting for: $*"
    sleep 0.1
  done
  return 1
}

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
  for _ in $(seq 100); do
    wm_ready && return 0
    kill -0 "$wm_pid" 2>/dev/null || fail "openbox ended at its start"
    sleep 0.1
  done
  fail "openbox did not take the screen within 10 s"
}

# Stops the window manager and waits until its check window is gone with it.
stop_window_manager() {
  kill "$wm_pid"
  wait "$wm_pid" 2>/dev/null
  wm_pid=
  for _ in $(seq 100); do
    wm_ready || return 0
    sleep 0.1
  done
  fail "the window manager's check window outlived it"
}

# Waits up to $2 seconds (default 10) for the process $1 to end and answers its status (124 when
# it did not end).
wait_status() {
  local pid=$1
  for _ in $(seq $((${2:-10} * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && return 124
  wait "$pid"
}
