#!/usr/bin/env bash
# A window that holds the mouse capture gets the button's release wherever the pointer is let go,
# also off the program's windows, without a window manager and under openbox (when installed):
# desktop_capture is pressed, dragged while its tip shows and hides no focus, moved out of the
# window and released there; its client area turns green once the release reached it.
# Usage: desktop_capture.sh BIN-DIR. Status 77 (skipped) without Xvfb, xwininfo, xwd or xdotool.
set -u

bin=$1
here=$(cd "$(dirname "$0")" && pwd)
more_tools=xdotool
. "$here/desktop_session.sh"

viewable() { xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsViewable"; }
framed() { ! xwininfo -id "$1" -children | grep -q "Parent window id: .*(the root window)"; }

# The drag, run as $1 ("without a window manager", "under openbox").
drag_out() {
  VANTREL_HOME=$(mktemp -d -p "$work") "$bin/plat_helper_desktop_capture" >"$work/capture.log" 2>&1 &
  app_pid=$!
  local id tip
  id=$(find_x_window '"Vantrel capture check"') || fail "$1: the window did not appear"
  [ "$1" = "under openbox" ] && { wait_for framed "$id" || fail "$1: openbox did not take the window"; }
  wait_colour "$id" 808080 20000 || fail "$1: the window was not painted"
  xdotool mousemove --window "$id" 60 60 mousedown 1
  wait_colour "$id" C80000 20000 || fail "$1: the press did not reach the window"
  xdotool mousemove --window "$id" 100 80
  tip=$(find_x_window '"Vantrel capture check tip"') && wait_for viewable "$tip" || fail "$1: the tip did not show"
  # A move the window took after the tip showed: whatever the tip's showing did, it is done.
  xdotool mousemove --window "$id" 140 100
  wait_colour "$id" 0000C8 20000 || fail "$1: the move after the tip did not reach the window"
  xdotool mousemove 800 650 mouseup 1
  wait_colour "$id" 00C800 20000 || fail "$1: the release off the window did not reach it"
  "$bin/plat_helper_x11_close" "$id" || fail "$1: x11_close"
  wait_status "$app_pid"; local status=$?
  app_pid=
  [ $status -eq 0 ] || fail "$1: the window ended with status $status"
}

drag_out "without a window manager"
if command -v openbox >/dev/null 2>&1; then
  start_window_manager
  drag_out "under openbox"
  stop_window_manager
fi
echo "desktop capture test passed"
