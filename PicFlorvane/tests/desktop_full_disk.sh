#!/usr/bin/env bash
# A start that cannot go on for a full disk, as a person who started it from the desktop's menu
# meets it, without a window manager and under openbox: whichever file the disk refused (the
# machine registry, the user registry, a shared object), one line on stderr and a box of the
# program's own that says the same; Return answers it and the program ends with status 1.
# Usage: desktop_full_disk.sh BIN-DIR. Status 77 (skipped) without Xvfb, xwininfo, xwd, xdotool
# or the right to mount a tmpfs (root).
set -u

bin=$1
here=$(cd "$(dirname "$0")" && pwd)
more_tools="xdotool"
. "$here/desktop_program.sh"

disk="$work/disk"
mkdir -p "$disk"
mount -t tmpfs -o size=1536k tmpfs "$disk" 2>/dev/null || { echo "skipped: mounting a tmpfs needs root"; exit 77; }
trap 'umount -l "$disk"; cleanup' EXIT

# Fills the disk, then gives back the last $1 KB.
fill() {
  rm -rf "${disk:?}"/*
  dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null
  truncate -s "-$1K" "$disk/filler"
}

# Levels of spare room, in KB: the machine registry refused, the semaphore, the user registry,
# the message engine's shared heap.
levels="0 28 64 104 192"

full_disk_starts() {
  local spare lines
  for spare in $levels; do
    fill "$spare"
    VANTREL_HOME="$disk" "$bin/PicFlorvane" >"$work/program.log" 2>&1 &
    app_pid=$!
    find_x_window '"PicFlorvane"' >/dev/null || fail "$1, $spare KB free: no box within 10 s"
    lines=$(wc -l <"$work/program.log")
    [ "$lines" -eq 1 ] || fail "$1, $spare KB free: $lines lines on stderr"
    grep -Eq "the disk is full\.|There is not enough space on the disk\." "$work/program.log" \
      || fail "$1, $spare KB free: stderr does not say that the disk is full"
    xdotool key Return
    wait_status "$app_pid" 10; status=$?
    app_pid=
    [ $status -eq 1 ] || fail "$1, $spare KB free: status $status after the box"
  done
}

run_bare_then_openbox full_disk_starts
echo "program desktop full disk test passed"
