# What the desktop tests of the program share, sourced with $bin, $here and $more_tools set: the
# desktop session with a home of the test's own, the main window's ($win) title, its action menus,
# where it stands and whether a window manager framed it, a window's settled picture, an image
# added and viewed, an image page's open list, the program's start (with a project) and its end, by
# a signal or by Escape, what the stored tree holds, and a case run without a window manager and
# under openbox.
. "$here/../../Platform/tests/desktop_session.sh"
export VANTREL_HOME="$work/home"
mkdir -p "$VANTREL_HOME"

# The main window's title names the selected node.
titled() { xwininfo -root -tree | grep -qF "\"$1 - PicFlorvane...\""; }

# Answers the X id of a window of the program other than the main window, shown with its top
# left corner at ($menu_x, $menu_y).
menu_x= menu_y=
menu_window() {
  local id
  for id in $(xdotool search --onlyvisible --class PicFlorvane 2>/dev/null); do
    [ "$id" -eq "$((win))" ] && continue
    xwininfo -id "$id" 2>/dev/null | tr -s ' ' | grep -qx " Absolute upper-left X: $menu_x" || continue
    xwininfo -id "$id" 2>/dev/null | tr -s ' ' | grep -qx " Absolute upper-left Y: $menu_y" && { echo "$id"; return 0; }
  done
  return 1
}
menu_shown() { menu_window >/dev/null; }
menu_gone() { ! menu_shown; }

# The top left corner of the window $1 (the main window by default) on the screen, and its size.
origin() { xwininfo -id "${1:-$win}" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}'; }
size_of() { xwininfo -id "$1" | awk '/Width/ {w=$2} /Height/ {h=$2} END {print w, h}'; }

# Right-clicks a point of the main window and waits for the action menu, which shows 5 pixels left
# of the click at its height (a tool tip shows below the pointer). A busy machine holds the ASan
# program up for many seconds before it reads the click (at a load of 40 on two cores it gets a
# twentieth of one): only a menu that never comes waits out the 60 s, as in wait_colour.
# The menu opened before must have gone first: the click is meant for the tree, not for a menu
# that a command just closed. Should the menu not come, the failure tells where the program's
# other windows stand, relative to the main window.
menu_at() {
  local at
  [ -n "$menu_x" ] && { wait_for menu_gone || fail "the action menu at $menu_x,$menu_y stayed open"; }
  at=$(origin)
  menu_x=$((${at% *} + $1 - 5)) menu_y=$((${at#* } + $2))
  xdotool mousemove --window "$win" "$1" "$2" click 3
  poll 60 holds_while_running "$app_pid" "the program ended while waiting for the action menu at $1,$2" menu_shown ||
    fail "no action menu at $1,$2 within $(scaled 60) s; the program's other windows: $(other_windows)"
}
other_windows() {
  local id at x y
  read -r x y < <(origin)
  for id in $(xdotool search --onlyvisible --class PicFlorvane 2>/dev/null); do
    [ "$id" -eq "$((win))" ] && continue
    at=$(origin "$id")
    echo "$((${at% *} - x)),$((${at#* } - y)) $(size_of "$id" | tr ' ' x)"
  done | paste -sd';'
}

# The picture of the window $1 into the file $2, taken again until two in a row agree (it is
# painted).
settled_picture() {
  rm -f "$work/settled-last.xwd"
  poll 5 same_picture_again "$1" "$2"
}
same_picture_again() {
  xwd -id "$1" -silent >"$2" 2>/dev/null
  [ -e "$work/settled-last.xwd" ] && cmp -s "$2" "$work/settled-last.xwd" && return 0
  cp "$2" "$work/settled-last.xwd"
  return 1
}

dialog_shown() { xwininfo -root -tree | grep -qF '"Choose images to load..."'; }

# Adds the picture file $1 as the project's last image, which is then shown, its project open.
add_image() {
  local name
  name=$(basename "$1")
  name=${name%.*}
  # Home is the menu's first entry, "Add images", whichever entry was chosen last.
  menu_at 130 56
  xdotool key Home KP_Enter
  wait_for dialog_shown || fail "no open dialog for the image $name"
  xdotool type "$1"
  xdotool key Return
  wait_for titled "$name" || fail "the image $name was not added"
}

# Adds the picture file $1 as the project's last image, whose row then stands at the height $2,
# and opens the image's view, the first entry of its action menu: $view is the view's X id. On a
# new start, whose menus have no entry chosen yet.
add_and_view() {
  local name
  name=$(basename "$1")
  name=${name%.*}
  add_image "$1"
  menu_at 130 "$2"
  xdotool key Down KP_Enter
  view=$(find_x_window "\"image '$name'\"") || fail "no view of the image $name"
}

# The program's window under the filter-type field of an image's page, at the page's left and the
# field's bottom: the field's open list.
list_window() {
  local id x y at
  at=$(origin)
  for id in $(xdotool search --onlyvisible --class PicFlorvane 2>/dev/null); do
    [ "$id" -eq "$((win))" ] && continue
    x=$(xwininfo -id "$id" 2>/dev/null | awk '/Absolute upper-left X/ {print $4}')
    y=$(xwininfo -id "$id" 2>/dev/null | awk '/Absolute upper-left Y/ {print $4}')
    [ -n "$x" ] && [ -n "$y" ] || continue
    x=$((x - ${at% *})) y=$((y - ${at#* }))
    [ "$x" -ge 350 ] && [ "$x" -le 360 ] && [ "$y" -ge 80 ] && [ "$y" -le 100 ] && { echo "$id"; return 0; }
  done
  return 1
}

# Feeds the named pipe $1 in the background ($feeder) with a JPEG picture a piece of about 1.5 KB
# every 100 ms for 20 s, as from a slow share; ImageMagick's convert makes the picture. Once the
# file $2 (when given) exists, the writer falls silent and keeps the pipe open. A share's server
# does not share this machine's load: the writer goes before the busy work around it (where the
# test may raise its priority), lest a busy machine make a read that moves look like one that
# does not answer, which the program lets go after two seconds.
feed_slowly() {
  local size
  convert -size 600x600 xc:gray +noise Random -quality 95 "$work/noise.jpg"
  size=$(stat -c %s "$work/noise.jpg")
  ( for i in $(seq 0 199); do
      [ -n "${2:-}" ] && [ -e "$2" ] && exec sleep 60
      dd if="$work/noise.jpg" bs=$((size / 200 + 1)) skip="$i" count=1 2>/dev/null
      sleep 0.1
    done ) >"$1" &
  feeder=$!
  renice -n -10 -p "$feeder" >/dev/null 2>&1
}

stop_feeder() {
  kill "$feeder" 2>/dev/null
  wait "$feeder" 2>/dev/null
}

# Whether a window manager has taken the main window into a frame of its own.
framed() { ! xwininfo -id "$win" -children | grep -q "Parent window id: .*(the root window)"; }

# For the case $1 run as $2 ("bare" or "openbox"): starts the program in a home of the run's own,
# with the picture plug-in registered, and adds a project, the first entry of the root's menu.
start_with_project() {
  export VANTREL_HOME="$work/home-$2"
  mkdir -p "$VANTREL_HOME"
  "$bin/vntregsvr" "$bin/Vt05pcST.so" >"$work/register.log" 2>&1 || fail "$1: the picture plug-in was not registered"
  start_program
  [ "$2" = openbox ] && { wait_for framed || fail "$1: openbox did not take the window"; }
  menu_at 90 22
  xdotool key Down KP_Enter
  wait_for titled "New assembly project" || fail "$1: no project was added"
}

# Runs the case $1 (a function) without a window manager, then again under openbox when it is
# installed; the case is given what its failures are named by, and "bare" or "openbox".
run_bare_then_openbox() {
  "$1" "without a window manager" bare
  command -v openbox >/dev/null 2>&1 || return 0
  start_window_manager
  "$1" "under openbox" openbox
  stop_window_manager
}

# After $1 (what the failures name), the program in $app_pid ends within $2 seconds, cleanly.
ends_cleanly() {
  wait_status "$app_pid" "$2"; status=$?
  [ $status -eq 124 ] && fail "$1 did not end the program"
  app_pid=
  [ $status -eq 0 ] || fail "the program ended with status $status after $1"
  grep -q "Sanitizer\|X Error" "$work/program.log" && fail "sanitizer report or X error after $1"
}

# Escape with nothing open is the main window's cancel: the program ends cleanly. $1 says what
# Escape the failure is about.
escape_ends_program() {
  xdotool key Escape
  ends_cleanly "$1" 30
}

# Ends the program in $app_pid as the session's end does, and checks that it ended cleanly.
end_program() {
  kill "$app_pid"
  wait_status "$app_pid" 30; status=$?
  [ $status -eq 124 ] && fail "the program did not end within $(scaled 30) s"
  app_pid=
  grep -q "Sanitizer\|X Error" "$work/program.log" && fail "sanitizer report or X error"
}

# Whether the stored tree holds a node of that text (sqlite3 must be among $more_tools).
stored() {
  local count
  count=$(sqlite3 "$VANTREL_HOME/config/registry-user.db" \
    "select count(*) from vals where instr(data, cast('$1' as blob)) > 0" 2>/dev/null)
  [ "${count:-0}" -gt 0 ]
}

# Starts the program, with the environment variables that $program_env holds (NAME=value words),
# and waits for its main window ($win), made 1000 x 700.
program_env=()
start_program() {
  env "${program_env[@]}" "$bin/PicFlorvane" >"$work/program.log" 2>&1 &
  app_pid=$!
  win=$(find_x_window '"Projects - PicFlorvane..."') || fail "no main window within $(scaled 10) s"
  xdotool windowsize "$win" 1000 700
  wait_for eval 'xwininfo -id "$win" | grep -q "Width: 1000"' || fail "the main window was not resized"
}
