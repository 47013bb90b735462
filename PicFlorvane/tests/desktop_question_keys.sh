#!/usr/bin/env bash
# An open question keeps the keys and stays in sight, as a person meets it, and the desktop is told
# it is modal (_NET_WM_STATE_MODAL): with an image's view over the place of the question "Delete
# image", a click in the view leaves the question on top,
# and its Tab and Return are the question's (No: the image stays); a click on the main window while
# the question is open, then Escape, answers it; so does Escape after a second start of the
# program, which hands over to this one and ends. With the image page's drop-down list open, a
# click in the view closes the list and gives the view the keys: Escape closes the view, and the
# program goes on. Without a window manager, then under openbox when it is installed.
# Usage: desktop_question_keys.sh BIN-DIR. Status 77 (skipped) without Xvfb, xwininfo, xwd, xdotool,
# xprop or ImageMagick's convert.
set -u

bin=$1
here=$(cd "$(dirname "$0")" && pwd)
more_tools="xdotool xprop convert"
. "$here/desktop_program.sh"
# Yellow comes out of a JPEG file as it went in: the view shows it, the question has none.
convert -size 300x200 xc:'#FFFF00' "$work/yellow.jpg"

view_shown() { xwininfo -root -tree | grep -qF "\"image 'yellow'\""; }
view_gone() { ! view_shown; }
box_gone() { ! xwininfo -root -tree | grep -qF ' "Question / PicFlorvane"'; }

# Asks "Delete image", the last entry of the image's menu: $box is the question's X id, and
# box-before.xwd its picture.
ask_delete() {
  menu_at 130 90
  xdotool key End Return
  box=$(find_x_window ' "Question / PicFlorvane"') || fail "$1: no question"
  settled_picture "$box" "$work/box-before.xwd" || fail "$1: the question was never painted"
  xprop -id "$box" _NET_WM_STATE | grep -q _NET_WM_STATE_MODAL || fail "$1: the question is not told modal to the desktop"
}
# The question took a key that changed it, and nothing covers it: none of the view's yellow.
box_changed_in_sight() {
  xwd -id "$box" -silent >"$work/box-now.xwd" 2>/dev/null
  ! cmp -s "$work/box-now.xwd" "$work/box-before.xwd" && ! "$bin/plat_helper_xwd_find" "$work/box-now.xwd" FFFF00 1
}
# The second starts that the program has heard of, as its log tells them.
handed_over() { cat "$VANTREL_HOME"/state/*.log 2>/dev/null | grep -c "receiveStoppingMsg(1) : received"; }

questions_keep_keys() {
  start_with_project "$1" "$2"
  add_and_view "$work/yellow.jpg" 90
  # The view over the middle of the main window, where the question comes: a click near its bottom
  # right corner is a click in the view beside the question.
  local at x y w h
  at=$(origin)
  xdotool windowmove "$view" $((${at% *} + 380)) $((${at#* } + 290))
  wait_for eval '[ "$(origin "$view" | cut -d" " -f1)" -ge 380 ]' || fail "$1: the view was not moved"
  wait_colour "$view" FFFF00 5000 || fail "$1: the view shows no yellow picture"
  read -r x y < <(origin "$view")
  read -r w h < <(size_of "$view")
  x=$((x + w - 15)) y=$((y + h - 15))

  # The view clicked: Tab moves the question's focus to No, on the screen, and Return answers No.
  ask_delete "$1: the view clicked"
  xdotool mousemove "$x" "$y" click 1 key Tab
  wait_for box_changed_in_sight || fail "$1: after a click in the view, the question went out of sight or Tab did not reach it"
  xdotool key Return
  wait_for box_gone || fail "$1: Return after a click in the view did not answer the question"
  titled "yellow" || fail "$1: the image went although the question was answered No"
  view_shown || fail "$1: the view went with a key meant for the question"

  # The main window clicked, disabled under its question: Escape answers No.
  ask_delete "$1: the main window clicked"
  xdotool mousemove --window "$win" 130 400 click 1 key Escape
  wait_for box_gone || fail "$1: Escape after a click on the main window did not answer the question"
  titled "yellow" || fail "$1: the image went although the question was answered No"

  # A second start hands over and ends; once the program heard of it, Escape answers the question.
  local heard
  heard=$(handed_over)
  ask_delete "$1: a second start"
  "$bin/PicFlorvane" >"$work/second.log" 2>&1 &
  wait_status $! 30 || fail "$1: the second start did not hand over and end"
  wait_for eval '[ "$(handed_over)" -gt "$heard" ]' || fail "$1: the program did not hear of the second start"
  xdotool key Escape
  wait_for box_gone || fail "$1: Escape after a second start did not answer the question"
  titled "yellow" || fail "$1: the image went although the question was answered No"

  # The filter type's list open on the image's page, a click in the view: Escape is the view's.
  xdotool mousemove --window "$win" 380 75 click 1
  wait_for list_window >/dev/null || fail "$1: a click on the filter type opened no list"
  xdotool mousemove "$x" "$y" click 1 key Escape
  wait_for view_gone || fail "$1: Escape after the list and a click in the view did not close the view"
  wait_for eval '! list_window >/dev/null' || fail "$1: the list stayed after a click in the view"
  titled "yellow" && alive || fail "$1: Escape after the list and a click in the view closed the main window"
  end_program
}
run_bare_then_openbox questions_keep_keys
echo "program desktop question keys test passed"
