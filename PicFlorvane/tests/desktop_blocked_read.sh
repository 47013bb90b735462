#!/usr/bin/env bash
# A source image whose file never answers, as a hung share or a slow removable disk gives it: a
# named pipe with no writer under its name, whose read waits in its opening for ever. A picture
# put in its place meanwhile leaves the window answering every click at once; asked to end by a
# signal or by Escape, the program ends within a few seconds all the same, its tree stored, and
# leaves none of its shared objects in the runtime folder. Four such files hold up no other
# picture, and are all the end leaves behind; a read that is slow but moves is stopped by a
# normal end; one that falls silent as the end stops it holds the end no longer than its bound.
# Usage: desktop_blocked_read.sh BIN-DIR. Status 77 (skipped) without Xvfb, xwininfo, xwd,
# xdotool, ImageMagick's convert or sqlite3.
set -u

bin=$1
here=$(cd "$(dirname "$0")" && pwd)
more_tools="xdotool convert sqlite3"
. "$here/desktop_program.sh"

# Whether a thread of the program waits in the opening of a named pipe for its writer; how many.
opens_pipe() { grep -qx wait_for_partner /proc/"$app_pid"/task/*/wchan 2>/dev/null; }
pipe_openers() { grep -lx wait_for_partner /proc/"$app_pid"/task/*/wchan 2>/dev/null | wc -l; }

# The program's log, and whether its end left reads behind.
log_text() { cat "$VANTREL_HOME"/state/*.log 2>/dev/null; }
left_behind() { log_text | grep -q "PICF exit : .* left behind"; }

# Clicks the tree's row at the height $1 and waits (2 s at most) for the title to name $2.
click_row() {
  xdotool mousemove --window "$win" 140 "$1" click 1
  poll 2 titled "$2"
}

# For the case $1: the reads left behind, the process ended at once; its shared objects went all
# the same.
no_shared_objects_left() {
  local left
  left=$(ls "$VANTREL_HOME/runtime" | grep "^n$(id -u)\.")
  [ -z "$left" ] || fail "$1: shared objects left in the runtime folder: $left"
}

# For the case $1 ending the program with $2 ("signal" or "escape"): a project with an image
# whose file never answers, its page shown.
blocked_case() {
  local pipe="$work/never-$2.jpg"
  start_with_project "$1" "$2"
  mkfifo "$pipe"
  menu_at 130 56
  xdotool key Down KP_Enter
  wait_for dialog_shown || fail "$1: no open dialog"
  xdotool type "$pipe"
  xdotool key Return
  wait_for titled "never-$2" || fail "$1: the image was not added"
  wait_for opens_pipe || fail "$1: the image's file is not read"

  # A picture put in its place: the pages of the project and of the image come at once.
  convert -size 40x30 xc:green "$work/green.jpg"
  mv -f "$work/green.jpg" "$pipe"
  click_row 56 "New assembly project" || fail "$1: the project's page did not come at once"
  click_row 90 "never-$2" || fail "$1: the image's page did not come at once"
  opens_pipe || fail "$1: the read of the pipe ended"

  if [ "$2" = signal ]; then
    kill "$app_pid"
  else
    xdotool key Escape
  fi
  # A few seconds: the end gives the downloads three to stop.
  ends_cleanly "$1" 8
  stored "never-$2" || fail "$1: the tree was not stored"
  no_shared_objects_left "$1"
}

# For the case $1: four images whose files never answer hold the download workers; a fifth, a
# plain file, shows its picture all the same. SIGTERM ends the program within a few seconds, the
# four reads left behind and the log saying so.
four_hung_case() {
  local i
  start_with_project "$1" hung
  for i in 1 2 3 4; do
    mkfifo "$work/hung$i.jpg"
    add_image "$work/hung$i.jpg"
  done
  wait_for eval '[ "$(pipe_openers)" -eq 4 ]' || fail "$1: the four files are not read"
  # Grey: its JPEG gives back the very colour.
  convert -size 40x30 xc:'#808080' "$work/plain.jpg"
  add_image "$work/plain.jpg"
  wait_colour "$win" 808080 10000 || fail "$1: the plain image's picture did not come"
  [ "$(pipe_openers)" -eq 4 ] || fail "$1: a read of the four ended"
  kill "$app_pid"
  ends_cleanly "$1" 8
  stored plain || fail "$1: the tree was not stored"
  log_text | grep -q "PICF exit : 4 downloads whose sources do not answer cannot be stopped and are left behind" ||
    fail "$1: the log does not say what was left behind"
  no_shared_objects_left "$1"
}

# For the case $1: an image whose file comes slowly: SIGTERM while it is read ends the program
# normally, within a few seconds, the read stopped and nothing left behind.
slow_read_case() {
  start_with_project "$1" slow
  mkfifo "$work/slow.jpg"
  feed_slowly "$work/slow.jpg"
  add_image "$work/slow.jpg"
  # Past the time after which a read that does not answer is let go.
  sleep 3
  kill -0 "$feeder" 2>/dev/null || fail "$1: the file was read whole before the end"
  kill "$app_pid"
  # The downloads' few seconds, the time that tells a read that moves, then its stop.
  ends_cleanly "$1" 10
  stop_feeder
  ! left_behind || fail "$1: a read that moves was left behind"
}

# For the case $1: an image whose file comes slowly until it falls silent three seconds into the
# end, as the end stops the downloads, its writer still there. The end comes within its bound all
# the same: a normal one when the read met its stop first, or one that leaves that read behind.
silent_at_end_case() {
  start_with_project "$1" fading
  mkfifo "$work/fading.jpg"
  feed_slowly "$work/fading.jpg" "$work/fall-silent"
  add_image "$work/fading.jpg"
  sleep 1
  kill -0 "$feeder" 2>/dev/null || fail "$1: the file was read whole before the end"
  kill "$app_pid"
  sleep 3
  touch "$work/fall-silent"
  # The downloads' three seconds, the two that tell a source that does not answer, one more, and
  # the window's own end.
  ends_cleanly "$1" 6
  stop_feeder
  if left_behind; then
    log_text | grep -q "PICF exit : 1 download whose source does not answer cannot be stopped and is left behind" ||
      fail "$1: the log does not count the one read left behind"
  fi
}

# For the case $1: a read that never ends beside one that moves, which the end stops. The end
# leaves the first behind and goes at once, its registry files as a normal end leaves them: the
# stopped read's trace, which reads the machine registry after the window's end let go of it,
# leaves neither a log nor its index beside a file.
left_and_stopped_case() {
  start_with_project "$1" mixed
  mkfifo "$work/mixed-never.jpg" "$work/mixed-slow.jpg"
  add_image "$work/mixed-never.jpg"
  wait_for opens_pipe || fail "$1: the file that never answers is not read"
  feed_slowly "$work/mixed-slow.jpg"
  add_image "$work/mixed-slow.jpg"
  kill "$app_pid"
  ends_cleanly "$1" 8
  kill -0 "$feeder" 2>/dev/null || fail "$1: the file was read whole before the end stopped it"
  stop_feeder
  log_text | grep -q "PICF exit : 1 download whose source does not answer cannot be stopped and is left behind" ||
    fail "$1: the log does not count the one read left behind"
  local left
  left=$(ls "$VANTREL_HOME/config" | grep -e '-wal$' -e '-shm$')
  [ -z "$left" ] || fail "$1: registry files left beside their databases: $left"
}

blocked_case "SIGTERM while a read never ends" signal
blocked_case "Escape while a read never ends" escape
four_hung_case "SIGTERM with four reads that never end and a plain picture"
slow_read_case "SIGTERM while a slow read moves"
silent_at_end_case "SIGTERM with a read that falls silent three seconds into the end"
left_and_stopped_case "SIGTERM with a read that never ends and one that moves"
echo "passed"
