#!/usr/bin/env bash
# A .picf file handed over by a second start while a question is open is not lost: the running
# program keeps asking its question ("Delete folder"), and once a click on No answered it, the
# import's question comes; No to that leaves the tree as it was. A .picf file handed over while the
# running program ends slowly is not lost either: the second start waits for that end and comes up
# in its place, asking about the file. Without a window manager, then under openbox when it is
# installed.
# Usage: desktop_handover.sh BIN-DIR. Status 77 (skipped) without Xvfb, xwininfo, xwd, xdotool or
# ImageMagick's convert.
set -u

bin=$1
here=$(cd "$(dirname "$0")" && pwd)
more_tools="xdotool convert"
. "$here/desktop_program.sh"
# The question is asked before the file is read: its content does not matter here.
printf 'handed over' >"$work/moved.picf"

# The X ids of the question boxes on the screen.
boxes() { xwininfo -root -tree | grep -F ' "Question / PicFlorvane"' | awk '{print $1}'; }
# A box other than $first, alone on the screen.
next_box() { box=$(boxes); [ -n "$box" ] && [ "$box" != "$first" ] && [ "$(wc -l <<<"$box")" -eq 1 ]; }

# Clicks the No button of the yes/no box $1: the right one of the two, which stand centred on
# the box's bottom row.
click_no() {
  local x y w h
  read -r x y w h < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width/ {w=$2} /Height/ {h=$2} END {print x, y, w, h}')
  xdotool mousemove $((x + w / 2 + 46)) $((y + h - 26)) click 1
}

handover_waits() {
  export VANTREL_HOME="$work/home-$2"
  mkdir -p "$VANTREL_HOME"
  start_program
  [ "$2" = openbox ] && { wait_for framed || fail "$1: openbox did not take the window"; }
  # Down twice is "Add a folder"; End in the folder's menu is "Delete folder".
  menu_at 90 22
  xdotool key Down Down KP_Enter
  wait_for titled "New Folder" || fail "$1: no folder was added"
  menu_at 130 56
  xdotool key End Return
  first=$(find_x_window ' "Question / PicFlorvane"') || fail "$1: no question box"

  "$bin/PicFlorvane" "$work/moved.picf" >"$work/second.log" 2>&1 &
  local second=$!
  wait_status "$second" 30 || fail "$1: the second start did not hand over and end"
  # The handed-over file's message has come: the question stays, alone.
  sleep 1
  [ "$(boxes)" = "$first" ] || fail "$1: the open question did not stay alone"

  click_no "$first"
  wait_for next_box || fail "$1: the handed-over file was not asked about after the question"
  titled "New Folder" || fail "$1: the folder went although the question was answered No"
  click_no "$box"
  wait_for eval '[ -z "$(boxes)" ]' || fail "$1: the import's question was not answered by No"
  sleep 1
  [ -z "$(boxes)" ] || fail "$1: another question came after the import's"
  titled "New Folder" || fail "$1: the tree changed after No to the import"
  end_program
}
run_bare_then_openbox handover_waits

# For the case $1 run as $2: the running program is asked to end while two reads hold its end
# for a few seconds, one of a pipe that has no writer, one of a pipe fed a piece every 100 ms; a
# second start with a .picf file once the window has closed waits for that end, then opens its
# own window and asks about the file, telling no fault. (A second start slower than that end, on a
# busy machine, finds no program running: it comes up alike.)
handover_while_ending() {
  local feeder second question
  # A home of its own: the tree of the case before holds a folder where the project stands.
  rm -rf "$work/home-$2"
  start_with_project "$1" "$2"
  mkfifo "$work/never-$2.jpg" "$work/slow-$2.jpg"
  add_image "$work/never-$2.jpg"
  feed_slowly "$work/slow-$2.jpg"
  add_image "$work/slow-$2.jpg"

  kill "$app_pid"
  poll 5 eval '! xwininfo -id "$win" 2>/dev/null | grep -q IsViewable'
  xwininfo -id "$win" 2>/dev/null | grep -q IsViewable && fail "$1: the window stayed after SIGTERM"
  kill -0 "$app_pid" 2>/dev/null || fail "$1: the program ended at once, without its slow end"
  "$bin/PicFlorvane" "$work/moved.picf" >"$work/second.log" 2>&1 &
  second=$!
  wait_status "$app_pid" 20 || fail "$1: the first program did not end cleanly"
  app_pid=$second
  win=$(find_x_window '"Projects - PicFlorvane..."') || fail "$1: the second start opened no window"
  question=$(find_x_window ' "Question / PicFlorvane"') || fail "$1: the second start did not ask about its file"
  click_no "$question"
  wait_for eval '[ -z "$(boxes)" ]' || fail "$1: the import's question was not answered by No"
  grep -q "PicFlorvane:\|Sanitizer\|X Error" "$work/second.log" && fail "$1: the second start told a fault"
  end_program
  stop_feeder
}
run_bare_then_openbox handover_while_ending
echo "program desktop hand-over test passed"
