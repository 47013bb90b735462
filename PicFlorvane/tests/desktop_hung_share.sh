#!/usr/bin/env bash
# A source image on a share whose server stopped answering, where even a look at a file's
# metadata waits: vnt_heldshare.so, loaded into the program, holds every stat-like call and every
# open on the share's folder while a flag file exists. With the share hung, a project holds an
# image on it and a plain one: a click on the image on the share, on the other image, on the
# project and on both images again each answers within a second, and the window's thread never
# waits on the share. Keys typed into the image's path box under the hung folder leave a local
# file's path typed next its look, and the path typed last is taken once the share answers.
# SIGTERM then ends the program within the few seconds that the README gives its end, its tree
# stored and its log naming what it left behind; so does the close that -Unregister asks for,
# which then ends well.
#
# The shim holds its calls in user space: the end of the process ends them, which a thread held in
# the kernel by a real share would not let happen until the share answers or is unmounted. So the
# program's own end is what is checked here: its status, its stored tree, its log.
#
# Usage: desktop_hung_share.sh BIN-DIR. Status 77 (skipped) without Xvfb, xwininfo, xwd,
# xdotool, ImageMagick's convert or sqlite3.
set -u

bin=$1
here=$(cd "$(dirname "$0")" && pwd)
more_tools="xdotool convert sqlite3"
. "$here/desktop_program.sh"

# The program's log, and the calls on the share that the shim held.
log_text() { cat "$VANTREL_HOME"/state/*.log 2>/dev/null; }
held_calls="$work/held-calls.log"

# Clicks the tree's row at the height $1: within a second (stretched) the title names $2.
answers() {
  xdotool mousemove --window "$win" 140 "$1" click 1
  poll 1 titled "$2"
}

# For the case $1 run as $2 ("bare" or "openbox"): the program started with the shim, a project
# made, the image held.jpg on the share and plain.jpg beside it added while the share answers; the
# share then hangs, and the window answers each click.
start_with_hung_share() {
  local share="$work/share-$2"
  mkdir -p "$share"
  rm -f "$work/held"
  convert -size 40x30 xc:'#808080' "$share/held.jpg"
  convert -size 40x30 xc:'#808080' "$work/plain.jpg"
  # The loader splits LD_PRELOAD at spaces: the shim is preloaded from the scratch folder, whose
  # path has none, wherever the build folder is.
  cp "$bin/vnt_heldshare.so" "$work/"
  program_env=(LD_PRELOAD="$work/vnt_heldshare.so" VNT_HELD_PATH="$share/" VNT_HELD_FLAG="$work/held"
    VNT_HELD_LOG="$held_calls" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
  start_with_project "$1" "$2"
  add_image "$share/held.jpg"
  add_image "$work/plain.jpg"
  : >"$held_calls"
  touch "$work/held"
  answers 90 held || fail "$1: a click on the image on the hung share did not answer within a second"
  answers 124 plain || fail "$1: a click on the other image did not answer within a second"
  answers 56 "New assembly project" || fail "$1: a click on the project did not answer within a second"
  answers 90 held || fail "$1: a second click on the image on the hung share did not answer within a second"
  answers 124 plain || fail "$1: a second click on the other image did not answer within a second"
  grep -q . "$held_calls" || fail "$1: nothing waited on the hung share"
  ! grep "^main " "$held_calls" || fail "$1: the window's thread waited on the share"
}

# The program ends at SIGTERM within the README's few seconds, its tree stored, its log saying
# what the hung share held.
signal_case() {
  start_with_hung_share "$1" "$2"
  kill "$app_pid"
  ends_cleanly "SIGTERM $1" 8
  stored held && stored plain || fail "$1: the tree was not stored"
  log_text | grep -q "PICF exit : .* left behind" || fail "$1: the log does not say what is left behind"
  rm -f "$work/held"
}

# -Unregister closes the running program, with the hung share's image shown, and ends well.
unregister_case() {
  local status
  start_with_hung_share "$1" "$2"
  answers 90 held || fail "$1: the image on the hung share was not shown again"
  limited 60 "$bin/PicFlorvane" -Unregister >"$work/unregister.log" 2>&1; status=$?
  [ $status -eq 0 ] || fail "$1: -Unregister ended with status $status"
  ends_cleanly "-Unregister $1" 1
  log_text | grep -q "PICF exit : .* left behind" || fail "$1: the log does not say what is left behind"
  rm -f "$work/held"
}

# Forty keys typed into the path box of the image on the hung share, each a new path under the
# hung folder and a look at its file; a local file's path typed next is taken all the same (its
# picture, a darker grey, shows), and a path typed last under the share, of a file no look has
# found yet, is taken once the share answers, without another key (its own grey shows).
typed_case() {
  start_with_hung_share "$1" "$2"
  convert -size 40x30 xc:'#404040' "$work/typed.jpg"
  convert -size 40x30 xc:'#606060' "$work/share-$2/later.jpg"
  answers 90 held || fail "$1: the image on the hung share was not shown again"
  xdotool mousemove --window "$win" 380 55 click 1 key End
  xdotool type --delay 20 "$(printf 'x%.0s' $(seq 40))"
  xdotool key Home shift+End
  xdotool type "$work/typed.jpg"
  wait_colour "$win" 404040 20000 || fail "$1: a local file's path typed after keys under the hung share was not taken"
  xdotool key Home shift+End
  xdotool type "$work/share-$2/later.jpg"
  rm -f "$work/held"
  wait_colour "$win" 606060 20000 || fail "$1: the path typed under the share was not taken once it answered"
  ! grep "^main " "$held_calls" || fail "$1: the window's thread waited on the share"
  end_program
}

run_bare_then_openbox signal_case
typed_case "typed paths without a window manager" typed
unregister_case "-Unregister without a window manager" unregistered
echo "passed"
