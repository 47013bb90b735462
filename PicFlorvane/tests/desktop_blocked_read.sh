#!/usr/bin/env bash
# A source image whose file never answers, as a hung share or a slow removable disk gives it: a
# named pipe with no writer under its name, whose read waits in its opening for ever. A picture
# put in its place meanwhile leaves the window answering every click at once; asked to end by a
# signal or by Escape, the program ends within a few seconds all the same, its tree stored, and
# leaves none of its shared objects in the runtime folder.
# Usage: desktop_blocked_read.sh BIN-DIR. Status 77 (skipped) without Xvfb, xwininfo, xwd,
# xdotool, ImageMagick's convert or sqlite3.
set -u

bin=$1
here=$(cd "$(dirname "$0")" && pwd)
more_tools="xdotool convert sqlite3"
. "$here/desktop_program.sh"

# Whether a thread of the program waits in the opening of a named pipe for its writer.
opens_pipe() { grep -qx wait_for_partner /proc/"$app_pid"/task/*/wchan 2>/dev/null; }

# Whether the stored tree holds a node of that text.
stored() {
  local count
  count=$(sqlite3 "$VANTREL_HOME/config/registry-user.db" \
    "select count(*) from vals where instr(data, cast('$1' as blob)) > 0" 2>/dev/null)
  [ "${count:-0}" -gt 0 ]
}

# Clicks the tree's row at the height $1 and waits (2 s at most) for the title to name $2.
click_row() {
  xdotool mousemove --window "$win" 140 "$1" click 1
  for _ in $(seq 20); do
    titled "$2" && return 0
    sleep 0.1
  done
  return 1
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
  # The read left behind, the process ended at once: its shared objects went all the same.
  left=$(ls "$VANTREL_HOME/runtime" | grep "^n$(id -u)\.")
  [ -z "$left" ] || fail "$1: shared objects left in the runtime folder: $left"
}

blocked_case "SIGTERM while a read never ends" signal
blocked_case "Escape while a read never ends" escape
echo "passed"
