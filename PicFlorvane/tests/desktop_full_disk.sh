#!/usr/bin/env bash
# A start that cannot go on for a full disk, as a person who started it from the desktop's menu
# meets it, without a window manager and under openbox: whichever file the disk refused (the
# machine registry, the user registry, a shared object), one line on stderr and a box of the
# program's own that says the same; Return answers it and the program ends with status 1. Without
# a display: the line and status 1 alone.
# Usage: desktop_full_disk.sh BIN-DIR. Status 77 (skipped) without Xvfb, xwininfo, xwd, xdotool
# or the right to mount a tmpfs in a mount namespace of its own (root's, or a user's as the root of
# a user namespace of its own where the kernel allows that).
set -u

bin=$1
here=$(cd "$(dirname "$0")" && pwd)
more_tools="xdotool"
own_mounts=yes
. "$here/desktop_program.sh"

disk="$work/disk"
mkdir -p "$disk"
mount -t tmpfs -o size=1536k tmpfs "$disk" 2>/dev/null || { echo "skipped: this namespace may not mount a tmpfs"; exit 77; }
trap 'umount -l "$disk"; cleanup' EXIT

# Fills the disk, then gives back the last $1 KB; with $2 "registered", the JPEG plug-in is
# registered first, as an installation leaves the machine registry before the disk fills.
fill() {
  rm -rf "${disk:?}"/*
  if [ "${2:-}" = registered ]; then
    VANTREL_HOME="$disk" VANTREL_HEADLESS=1 "$bin/vntregsvr" "$bin/Vt05pcST.so" >/dev/null 2>&1
  fi
  dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null
  truncate -s "-$1K" "$disk/filler"
}

# Levels of spare room, in KB, on an empty disk: the machine registry refused, the semaphore, the
# user registry, the message engine's shared heap; "registered:" levels on a disk whose machine
# registry holds the plug-in's registration, which the start then cannot use as it reads settings.
cases="0 28 64 104 192 registered:12 registered:28"

# Fills the disk for a case.
fill_case() {
  case $1 in
    registered:*) fill "${1#registered:}" registered ;;
    *) fill "$1" ;;
  esac
}

# The start of case $2, as $1 says: one line on stderr saying that the disk is full.
one_line() {
  local lines
  lines=$(wc -l <"$work/program.log")
  [ "$lines" -eq 1 ] || fail "$1, $2 KB free: $lines lines on stderr: $(cat "$work/program.log")"
  grep -Eq "the disk is full\.|There is not enough space on the disk\." "$work/program.log" \
    || fail "$1, $2 KB free: stderr does not say that the disk is full"
}

# Without a display there is no box: the line and status 1 alone.
no_display_starts() {
  local c status
  for c in $cases; do
    fill_case "$c"
    limited 60 env -u DISPLAY -u VANTREL_HEADLESS VANTREL_HOME="$disk" "$bin/PicFlorvane" >"$work/program.log" 2>&1
    status=$?
    [ $status -eq 1 ] || fail "no display, $c KB free: status $status"
    one_line "no display" "$c"
  done
}

full_disk_starts() {
  local c
  for c in $cases; do
    fill_case "$c"
    VANTREL_HOME="$disk" "$bin/PicFlorvane" >"$work/program.log" 2>&1 &
    app_pid=$!
    find_x_window '"PicFlorvane"' >/dev/null || fail "$1, $c KB free: no box within $(scaled 10) s"
    one_line "$1" "$c"
    xdotool key Return
    wait_status "$app_pid" 10; status=$?
    app_pid=
    [ $status -eq 1 ] || fail "$1, $c KB free: status $status after the box"
  done
}

no_display_starts
run_bare_then_openbox full_disk_starts
echo "program desktop full disk test passed"
