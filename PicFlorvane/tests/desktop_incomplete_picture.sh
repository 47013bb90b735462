#!/usr/bin/env bash
# A picture that its file did not give whole shows, without a click, once the file comes whole:
# an image's file deleted, its page shown saying it cannot be found, then copied back under its
# name; and a file that a download gave its whole size first, written only five bytes into its
# frame header when its image is added, then written in place in seven pieces a fifth of a
# second apart, as such downloads do. A read that failed for a cause outside its file is read
# again when a page asks: an image added while the disk fails the open of its file (EIO, from the
# preloaded shim), which then answers again, shows once the project's row and then the image's
# are clicked. So is a picture plug-in whose load failed for want of a file handle: the run's first
# image, added while the program's limit of open files is the number it holds, shows once the
# limit is given back and the rows are clicked (not in a sanitized build). Checked on the screen's
# pixels, without a window manager and under openbox.
# Usage: desktop_incomplete_picture.sh BIN-DIR. Status 77 (skipped) without Xvfb, xwininfo, xwd,
# xdotool, prlimit or ImageMagick's convert.
set -u

bin=$1
here=$(cd "$(dirname "$0")" && pwd)
more_tools="xdotool convert prlimit"
. "$here/desktop_program.sh"

# Grey: its JPEG gives back the very colour, which nothing else on the page has.
grey=808080

# Clicks the tree's row at the height $1 and waits for the title to name $2.
click_row() {
  xdotool mousemove --window "$win" 140 "$1" click 1
  wait_for titled "$2" || fail "the row at $1 did not show $2"
}

# For the case $1 run as $2: the image's file deleted and its page shown, then the file copied back.
put_back_case() {
  local picture="$work/back-$2.jpg"
  start_with_project "$1" "$2"
  convert -size 200x150 xc:"#$grey" -quality 95 "$picture"
  cp "$picture" "$work/kept.jpg"
  add_image "$picture"
  wait_colour "$win" "$grey" 10000 || fail "$1: the picture did not show"
  rm "$picture"
  click_row 56 "New assembly project"
  click_row 90 "back-$2"
  sleep 2
  ! wait_colour_now || fail "$1: the page shows a picture whose file is gone"
  cp "$work/kept.jpg" "$picture"
  wait_colour "$win" "$grey" 10000 || fail "$1: the file put back did not show"
  end_program
}

# Whether the page shows the grey picture now.
wait_colour_now() {
  xwd -id "$win" -silent >"$work/shot.xwd" 2>/dev/null
  "$bin/plat_helper_xwd_find" "$work/shot.xwd" "$grey" 10000
}

# For the case $1 run as $2: the image added while its file holds its first bytes and zeros.
sized_first_case() {
  local picture="$work/sized-$2.jpg" whole="$work/whole.jpg" frame size piece
  start_with_project "$1" "$2"
  # Tens of kilobytes before the frame, as cameras write.
  convert -size 200x150 xc:"#$grey" -quality 95 -set comment "$(head -c 30000 /dev/zero | tr '\0' c)" "$whole"
  frame=$(LC_ALL=C grep -obUaP '\xff\xc0' "$whole" | head -1 | cut -d: -f1)
  [ -n "$frame" ] || fail "$1: no frame header in the picture made"
  size=$(stat -c %s "$whole")
  head -c $((frame + 5)) "$whole" >"$picture"
  truncate -s "$size" "$picture"
  add_image "$picture"
  sleep 1
  piece=$((size / 7 + 1))
  for i in $(seq 0 6); do
    dd if="$whole" of="$picture" bs="$piece" skip="$i" seek="$i" count=1 conv=notrunc 2>/dev/null
    sleep 0.2
  done
  wait_colour "$win" "$grey" 10000 || fail "$1: the file written in place did not show"
  end_program
}

# For the case $1 run as $2: the image added while the disk fails the open of its file.
failed_open_case() {
  local picture="$work/failing-$2.jpg"
  convert -size 200x150 xc:"#$grey" -quality 95 "$picture"
  touch "$work/failing"
  # The loader splits LD_PRELOAD at spaces: the shim is preloaded from the scratch folder, whose
  # path has none, wherever the build folder is.
  cp "$bin/vnt_heldshare.so" "$work/"
  program_env=(LD_PRELOAD="$work/vnt_heldshare.so" VNT_FAILED_PATH="$picture" VNT_FAILED_FLAG="$work/failing"
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
  # A tree of its own, whose project and image stand in the first rows.
  rm -rf "$work/home-$2"
  start_with_project "$1" "$2"
  add_image "$picture"
  sleep 2
  ! wait_colour_now || fail "$1: the page shows a picture whose file could not be opened"
  rm "$work/failing"
  click_row 56 "New assembly project"
  click_row 90 "failing-$2"
  wait_colour "$win" "$grey" 10000 || fail "$1: the file did not show once the disk answered"
  end_program
  program_env=()
}

# For the case $1 run as $2: the run's first picture added while the program's limit of open
# files is the number it holds: the first load of the plug-in that reads it finds no file handle.
no_handle_case() {
  local picture="$work/short-$2.jpg" held
  convert -size 200x150 xc:"#$grey" -quality 95 "$picture"
  # The undefined-behaviour sanitizer tries a vtable's memory through a pipe it opens: with no file
  # handle left it takes every object for one of no known type, and ends the program.
  if ldd "$bin/PicFlorvane" | grep -q libubsan; then
    echo "$1: skipped in a sanitized build"
    return 0
  fi
  rm -rf "$work/home-$2"
  start_with_project "$1" "$2"
  held=$(ls "/proc/$app_pid/fd" | wc -l)
  prlimit --pid "$app_pid" --nofile="$held:" || fail "$1: the program's limit of open files was not lowered"
  add_image "$picture"
  sleep 2
  ! wait_colour_now || fail "$1: the page shows a picture read with no file handle left"
  prlimit --pid "$app_pid" --nofile=1024: || fail "$1: the program's limit of open files was not given back"
  click_row 56 "New assembly project"
  click_row 90 "short-$2"
  wait_colour "$win" "$grey" 10000 || fail "$1: the picture did not show once file handles could be had"
  end_program
}

both_cases() {
  put_back_case "$1: a file put back" "$2"
  sized_first_case "$1: a file sized first" "$2"
  failed_open_case "$1: a file the disk failed to open" "$2"
  no_handle_case "$1: no file handle for the plug-in" "$2"
}

run_bare_then_openbox both_cases
echo "passed"
