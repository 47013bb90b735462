#!/usr/bin/env bash
# The image view and the system menu take the keys on a desktop without a window manager, as a
# person presses them: "View image in new window" opens the view, which says why it has no
# picture, and whose Escape closes it and leaves the program; the same menu opened again shows
# that entry highlighted, for Enter alone; Alt+Space opens the main window's
# system menu, which is still up half a second later and goes on Escape.
# A project whose assembly fails, with a result file of before, says so in its view too; so does
# an image whose picture is still loading, held part-way by the test plug-in. A click in the view
# standing beside the main window gives it the keys, with a window manager or without one. An
# image's open view follows its page: another path typed, the file gone.
# An Escape sent to the view by an automation tool closes the view alone.
# Usage: desktop_view_keys.sh BIN-DIR. Status 77 (skipped) without Xvfb, xwininfo, xwd, xdotool,
# sqlite3, convert, xev or xset.
set -u

bin=$1
here=$(cd "$(dirname "$0")" && pwd)
more_tools="xdotool sqlite3 convert xev xset"
. "$here/desktop_program.sh"
printf 'not a picture' >"$work/pic.jpg"
# The test plug-in's files hold their load at two fifths until the gate file exists.
"$bin/vntregsvr" "$bin/pic_hold_plugin.so" >"$work/register.log" 2>&1 || fail "the test plug-in was not registered"
export PIC_HOLD_GATE="$work/gate"
# "HOLD", the file's length (163840) in four little-endian bytes, and the rest.
{ printf 'HOLD\x00\x80\x02\x00'; head -c $((163840 - 8)) /dev/zero | tr '\0' h; } >"$work/held.hold"

view_shown() { xwininfo -root -tree | grep -qF "\"image 'pic'\""; }
view_gone() { ! view_shown; }

start_program

# A project (the first item of the root's menu), then an image of it from the open dialog.
menu_at 90 22
xdotool key Down KP_Enter
wait_for titled "New assembly project" || fail "no project was added"
menu_at 130 56
xdotool key Down KP_Enter
wait_for dialog_shown || fail "no open dialog"
xdotool type "$work/pic.jpg"
xdotool key Return
wait_for titled "pic" || fail "no image was added"

# "View image in new window", the image's first item: the view says on the screen why it has no
# picture, in black on its grey; Escape closes the view and only the view.
menu_at 130 90
menu=$(menu_window) || fail "no action menu window"
xwd -id "$menu" -silent >"$work/shot.xwd" 2>/dev/null
"$bin/plat_helper_xwd_find" "$work/shot.xwd" 000080 1 && fail "an entry was highlighted under the still pointer"
xdotool key Down KP_Enter
wait_for view_shown || fail "no image view"
wait_for menu_gone || fail "the action menu stayed after its command"
view=$(find_x_window "\"image 'pic'\"") || fail "no image view window"
wait_colour "$view" 000000 100 || fail "the image view shows no words"
xdotool key Escape
wait_for view_gone || fail "Escape did not close the image view"
alive || fail "Escape in the image view ended the program"
titled "pic" || fail "the main window changed under the view's Escape"

# The same menu again, the pointer not moved: it shows the entry chosen last highlighted, so that
# KP_Enter alone opens the view again.
xdotool click 3
wait_for menu_shown || fail "no action menu for the second right-click"
menu=$(menu_window) || fail "no action menu window"
wait_colour "$menu" 000080 100 || fail "the menu did not highlight the entry chosen last"
xdotool key KP_Enter
wait_for view_shown || fail "KP_Enter did not open the image view again"
wait_for menu_gone || fail "the action menu stayed after its command"
xdotool key Escape
wait_for view_gone || fail "Escape did not close the second image view"

# An Escape sent to the view as automation tools send keys: xdotool presses it through the server,
# the view having the focus, and sends its release to the view, which is gone by then (as "key
# --window" does when the view closes before the release; here in two steps, whatever the time the
# close takes); the server, which never saw the release, repeats the key to the main window, which
# got the focus back. The view closes and the main window stays, its tree clicked before keeping
# the keys: one Up moves its selection. A watcher of the main window's key events sees the repeat
# arrive before the Up.
xdotool mousemove --window "$win" 130 90 click 1
wait_for titled "pic" || fail "the click on the image's row did not select it"
menu_at 130 90
xdotool key KP_Enter
wait_for view_shown || fail "no image view for the sent Escape"
view=$(find_x_window "\"image 'pic'\"") || fail "no image view window"
wait_for eval '[ "$(xdotool getwindowfocus)" -eq "$((view))" ]' || fail "the view did not get the keys"
xev -id "$win" -event keyboard >"$work/main-keys.log" 2>&1 &
watcher=$!
# The server repeats the held Escape for this step alone.
xset r on
xdotool keydown --window "$view" Escape
wait_for view_gone || fail "the sent Escape did not close the image view"
xdotool keyup --window "$view" Escape 2>>"$work/xdotool.log"
wait_for grep -q "^KeyPress" "$work/main-keys.log" || fail "the server repeated no Escape to the main window"
xdotool key Up
wait_for titled "New assembly project" || fail "the sent Escape closed the main window too, or the first Up after it was lost"
xdotool keyup Escape
xset r off
kill "$watcher"
alive || fail "the sent Escape ended the program"

# Alt+Space with the mouse on the tree: the system menu opens at the client area's top left and
# stays; Escape closes it.
at=$(origin)
menu_x=${at% *} menu_y=${at#* }
xdotool mousemove --window "$win" 130 300
xdotool key alt+space
wait_for menu_shown || fail "Alt+Space showed no system menu"
sleep 0.5
menu_shown || fail "the system menu went by itself"
xdotool key Escape
wait_for menu_gone || fail "Escape did not close the system menu"
alive || fail "Escape in the system menu ended the program"

end_program

# The project is given a result file of before, as its Save button leaves it: its menu has a view
# then. Its image still cannot be read, so the assembly its page starts fails.
printf 'saved before' >"$work/saved.jpg"
# The registry keeps a text as its bytes and a terminating zero.
reg_text() { printf "x'%s'" "$(printf '%s\0' "$1" | od -An -tx1 | tr -d ' \n')"; }
sqlite3 "$VANTREL_HOME/config/registry-user.db" "UPDATE vals SET data = $(reg_text "$work/saved.jpg") WHERE name = 'Path'
  AND key IN (SELECT key FROM vals WHERE name = 'Type' AND data = $(reg_text project)); SELECT changes()" | grep -qx 1 \
  || fail "the saved tree has no project"
project_view_shown() { xwininfo -root -tree | grep -qF "\"project 'New assembly project'\""; }
start_program
xdotool mousemove --window "$win" 130 56 click 1
wait_for titled "New assembly project" || fail "the project was not selected"
menu_at 130 56
xdotool key Down Down KP_Enter
wait_for project_view_shown || fail "no project view"
view=$(find_x_window "\"project 'New assembly project'\"") || fail "no project view window"
wait_colour "$view" 000000 100 || fail "the project's view shows no words"
end_program

# An image whose picture is held while it loads, added last (its row under the first image's) and
# so shown: its view says so in words.
start_program
add_and_view "$work/held.hold" 124
# "Loading image..." is short: a few dozen pixels of its letters are wholly black, none of the grey.
wait_colour "$view" 000000 20 || fail "the view of an image that is loading shows no words"
touch "$work/gate"
end_program

# --- A click in the view gives it the keys -------------------------------------------------------
# The view stands beside the main window; a click on a tree row, then one in the view: Escape
# closes the view alone. The row and the view's picture track the pointer over them by holding the
# capture, also in a window that is not active, and a click on them activates their window as any
# click does. The main window clicked, a second Escape ends the program. Without a window manager,
# then under openbox when it is installed.
# The tree draws the row under the pointer in blue letters, underlined: some hundreds of pure blue
# pixels, where the rest of the main window has fewer than a hundred (the foot of its caption).
row_hovered() {
  xwd -id "$win" -silent >"$work/main.xwd" 2>/dev/null
  "$bin/plat_helper_xwd_find" "$work/main.xwd" 0000FF 200
}
left_edge() { xwininfo -id "$1" | awk '/Absolute upper-left X/ {print $4}'; }
escape_after_clicks() {
  start_program
  [ "$2" = openbox ] && { wait_for framed || fail "$1: openbox did not take the window"; }
  # The tree of the sessions above starts with its project folded: its button unfolds it, and
  # "pic", added first, is its first row, above "held".
  xdotool mousemove --window "$win" 45 56 click 1
  menu_at 130 90
  xdotool key Down KP_Enter
  wait_for view_shown || fail "$1: no image view"
  view=$(find_x_window "\"image 'pic'\"") || fail "$1: no image view window"
  xdotool windowsize "$win" 500 700 windowmove "$view" 520 100
  wait_for eval '[ "$(left_edge "$view")" -ge 520 ]' || fail "$1: the view was not moved beside the main window"
  xdotool mousemove --window "$win" 130 56 click 1
  wait_for titled "New assembly project" || fail "$1: the click on the project's row did not select it"
  wait_for row_hovered || fail "$1: the row under the pointer did not show it"
  # The pointer rests in the view before the click, as a person's does: the tree has let go of it.
  xdotool mousemove --window "$view" 100 100
  wait_for eval '! row_hovered' || fail "$1: the row kept the pointer that went to the view"
  xdotool click 1 key Escape
  wait_for view_gone || fail "$1: Escape after a click in the view did not close it"
  # The main window is still there after the Escape, to show the row under the pointer again.
  xdotool mousemove --window "$win" 130 56
  wait_for row_hovered || fail "$1: Escape after a click in the view closed the main window"
  titled "New assembly project" || fail "$1: the main window changed under the view's Escape"
  xdotool click 1
  escape_ends_program "$1: Escape after a click in the main window"
}
run_bare_then_openbox escape_after_clicks

# --- An image's view follows its page ---
# Another path typed in the image's path box shows its picture in the open view too; with that file
# gone and the image shown again, the view says why it has no picture, as the page does. Yellow and
# cyan come out of a JPEG file as they went in; the pictures are wide enough for the words and low
# enough for the view to stand below the main window. The image is added last, its row under the
# held image's.
convert -size 300x50 xc:'#FFFF00' "$work/yellow.jpg"
convert -size 300x50 xc:'#00FFFF' "$work/cyan.jpg"
"$bin/vntregsvr" "$bin/Vt05pcST.so" >>"$work/register.log" 2>&1 || fail "the picture plug-in was not registered"
start_program
add_and_view "$work/yellow.jpg" 158
# Over the page's preview, away from the points clicked: the main window, raised by each click,
# keeps the view that belongs to it above it, also without a window manager.
xdotool windowmove "$view" 300 400
wait_colour "$view" FFFF00 500 || fail "the view shows no yellow picture"
# The path box, its path erased and another typed.
shown_path="$work/yellow.jpg"
xdotool mousemove --window "$win" 650 55 click 1
wait_colour "$view" FFFF00 500 || fail "the main window, clicked, covered its view"
xdotool key End key --repeat ${#shown_path} BackSpace
# The name's first key held a second, as a busy machine may hold xdotool between a key's press
# and its release: the path typed is the path still.
xdotool type "$work/"
xdotool keydown c
sleep 1
xdotool keyup c
xdotool type "yan.jpg"
if ! wait_colour "$view" 00FFFF 500; then
  # Whether the page took the path tells a look or a refresh of the page lost from a view that
  # missed the page's picture.
  xwd -id "$win" -silent >"$work/main.xwd" 2>/dev/null
  "$bin/plat_helper_xwd_find" "$work/main.xwd" 00FFFF 500 && fail "the view did not follow the path typed in the page, which shows its picture"
  fail "the view did not follow the path typed in the page, which did not take it"
fi
mv "$work/cyan.jpg" "$work/cyan.gone"
xdotool mousemove --window "$win" 130 56 click 1
wait_for titled "New assembly project" || fail "the project was not shown"
xdotool mousemove --window "$win" 130 158 click 1
wait_for titled "yellow" || fail "the image was not shown again"
wait_colour "$view" 000000 50 || fail "the view of an image whose file is gone shows no words"
xwd -id "$view" -silent >"$work/shot.xwd" 2>/dev/null
"$bin/plat_helper_xwd_find" "$work/shot.xwd" 00FFFF 1 && fail "the view still shows the picture of a file gone"
end_program
echo "program desktop view keys test passed"
