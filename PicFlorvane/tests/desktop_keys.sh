#!/usr/bin/env bash
# The program's keys on a desktop without a window manager, as a person presses them: the action
# menu a right click opened takes Down and Return (a folder is added) and Escape (the menu goes,
# the program stays); a question box takes Escape as No (the folder stays), Tab moves its focus,
# and no key pressed meanwhile reaches the main window; Escape with nothing open ends the program
# cleanly with the tree stored. A drop-down list read on a page stays open while a row of the
# progress strip goes and the page is laid out again, and its Escape closes only the list; this
# case runs again under openbox when it is installed.
# Usage: desktop_keys.sh BIN-DIR. Status 77 (skipped) without Xvfb, xwininfo, xwd, xdotool or
# ImageMagick's convert.
set -u

bin=$1
here=$(cd "$(dirname "$0")" && pwd)
more_tools="xdotool convert"
. "$here/desktop_program.sh"

# The box's title begins with its caption.
box_shown() { xwininfo -root -tree | grep -qF ' "Question'; }
box_gone() { ! box_shown; }

settled_box() {
  local box
  box=$(find_x_window ' "Question') || return 1
  settled_picture "$box" "$work/box.xwd"
}
box_changed() {
  xwd -id "$(find_x_window ' "Question')" -silent >"$work/box-now.xwd" 2>/dev/null
  ! cmp -s "$work/box-now.xwd" "$work/box-before.xwd"
}

# Asks to delete the selected folder through its menu, by keys: End is its last item.
ask_delete() {
  menu_at 130 56
  xdotool key End Return
  wait_for box_shown || fail "no question box"
  settled_box || fail "the question box was never painted"
}

start_program

# Down twice is "Add a folder"; keypad Enter clicks it.
menu_at 90 22
xdotool key Down Down KP_Enter
wait_for titled "New Folder" || fail "keypad Enter in the action menu added no folder"
wait_for menu_gone || fail "the action menu stayed after its command"

# Escape closes the menu and leaves the program.
menu_at 130 56
xdotool key Escape
wait_for menu_gone || fail "Escape did not close the action menu"
alive || fail "Escape in the action menu ended the program"

# The question box answers Escape with No; its Escape never reaches the main window, which a
# click on the page and a menu opened after it show.
ask_delete
xdotool key Escape
wait_for box_gone || fail "Escape did not answer the question box"
titled "New Folder" || fail "the folder went although the box was answered No"
xdotool mousemove --window "$win" 700 400 click 1
menu_at 130 56
xdotool key Escape
wait_for menu_gone || fail "Escape did not close the action menu after the box"
titled "New Folder" || fail "the folder went after the box"

# Tab moves the box's focus to its other button, which Return then presses: No.
ask_delete
cp "$work/box.xwd" "$work/box-before.xwd"
xdotool key Tab
wait_for box_changed || fail "Tab showed no focus change in the question box"
xdotool key Return
wait_for box_gone || fail "Return did not answer the question box"
titled "New Folder" || fail "Return on the focused No deleted the folder"

# With nothing open, Escape is the main window's cancel: the program ends and keeps the tree.
xdotool mousemove --window "$win" 700 400 click 1
escape_ends_program "Escape with nothing open"
grep -rqas "New Folder" "$VANTREL_HOME/config" || fail "the tree was not stored"

# A list opened on an image's page stays on the screen as it was while the strip's rows come and
# go under it and the page is laid out again each time: the image's file held only its first
# bytes when it was added, and is written whole once the list is read; the load's "Loaded and
# ready." row shows, on its green, and goes by itself 20 s later. The list is read before the row
# can show, so that a slow machine cannot let the row go first. Escape closes the list and leaves
# the program; a second Escape ends it.
green_row() {
  xwd -id "$win" -silent >"$work/main.xwd" 2>/dev/null
  "$bin/plat_helper_xwd_find" "$work/main.xwd" 00FF00 5
}
row_gone() { ! green_row; }
list_outlives_row() {
  local picture="$work/pic-$2.jpg"
  start_with_project "$1" "$2"
  head -c 40 "$work/pic.jpg" >"$picture"
  truncate -s "$(stat -c %s "$work/pic.jpg")" "$picture"
  add_image "$picture"
  # The pointer leaves for the tree, so that no tool tip comes over the list.
  xdotool mousemove --window "$win" 380 75 click 1 mousemove --window "$win" 130 300
  wait_for eval 'list=$(list_window)' || fail "$1: a click on the filter type opened no list"
  settled_picture "$list" "$work/list-before.xwd" || fail "$1: the list was never painted"
  ! green_row || fail "$1: a file not yet whole was loaded and ready"
  dd if="$work/pic.jpg" of="$picture" conv=notrunc 2>/dev/null
  wait_colour "$win" 00FF00 5 || fail "$1: no row of the load of the file written whole"
  poll 30 holds_while_running "$app_pid" "$1: the program ended while the row stood" row_gone || fail "$1: the image's row stayed more than $(scaled 30) s"
  [ "$(list_window)" = "$list" ] || fail "$1: the list went when the strip's rows did"
  settled_picture "$list" "$work/list-after.xwd" || fail "$1: the list was never painted again"
  cmp -s "$work/list-before.xwd" "$work/list-after.xwd" || fail "$1: the list changed when the strip's rows did"
  xdotool key Escape
  wait_for eval '! list_window >/dev/null' || fail "$1: Escape did not close the list"
  alive || fail "$1: Escape in the list ended the program"
  escape_ends_program "$1: the second Escape"
}
convert -size 40x30 xc:'#FF00FF' "$work/pic.jpg"
run_bare_then_openbox list_outlives_row
echo "program desktop keys test passed"
