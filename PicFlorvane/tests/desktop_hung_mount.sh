#!/usr/bin/env bash
# A share whose server stopped answering, mounted for real (FUSE): a thread that looks at a file on
# it waits in the kernel, where not even the end of the process ends it, and keeps the process's
# open files until the share answers. With a path typed under the hung share into an image's page,
# whose look so waits, the close that -Unregister asks for ends well, and the program's shared
# objects go from the runtime folder as that start ends, not when the share answers, nor never.
#
# Usage: desktop_hung_mount.sh BIN-DIR. Status 77 (skipped) without Xvfb, xwininfo, xwd, xdotool,
# ImageMagick's convert, the share's server (built where libfuse3 is installed), or where a FUSE
# file system cannot be mounted.
set -u

bin=$1
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$bin/vnt_hungshare" ] || { echo "skipped: the share's server was not built (libfuse3 is not installed)"; exit 77; }
[ -c /dev/fuse ] || { echo "skipped: no /dev/fuse"; exit 77; }
more_tools="xdotool convert"
own_mounts=yes
. "$here/desktop_program.sh"

share="$work/share" hung="$work/hung"
mkdir -p "$share" "$work/backing"
# Its backing folder and flag named as a person may name them, from the folder it starts in.
server=$(cd "$bin" && pwd)/vnt_hungshare
(cd "$work" && exec "$server" backing hung "$share" -f) >"$work/share.log" 2>&1 &
share_pid=$!

# The share answers again, the program ends, the share goes: a thread held on it would hold the
# end of the test.
end_share() {
  rm -f "$hung"
  [ -n "$app_pid" ] && { kill -9 "$app_pid"; wait "$app_pid"; } 2>/dev/null
  app_pid=
  fusermount3 -u "$share" 2>/dev/null || umount "$share" 2>/dev/null || kill -9 "$share_pid" 2>/dev/null
  wait "$share_pid" 2>/dev/null
}
trap 'end_share; cleanup' EXIT

poll 10 eval 'mountpoint -q "$share" || ! kill -0 "$share_pid" 2>/dev/null'
mountpoint -q "$share" || { echo "skipped: a FUSE file system cannot be mounted here"; cat "$work/share.log"; exit 77; }

# The shared objects in the runtime folder; the names lock and the registered message names,
# which a start made, stay after every end.
shared_objects() { ls -A "$VANTREL_HOME/runtime" 2>/dev/null | grep -vx -e '.names.lock' -e 'registered-messages'; }

start_with_project "-Unregister beside a hung share" bare
convert -size 40x30 xc:'#808080' "$work/plain.jpg"
add_image "$work/plain.jpg"
touch "$hung"
xdotool mousemove --window "$win" 380 55 click 1 key End
xdotool key Home shift+End
xdotool type "$share/typed.jpg"
poll 10 grep -q "^held " "$work/share.log"
grep -q "^held " "$work/share.log" || fail "nothing looked at the typed path on the share"

limited 60 "$bin/PicFlorvane" -Unregister >"$work/unregister.log" 2>&1; status=$?
[ $status -eq 0 ] || fail "-Unregister ended with status $status"
left=$(shared_objects)
[ -z "$left" ] || fail "-Unregister ended with shared objects left in the runtime folder: $left"

rm -f "$hung"
ends_cleanly "-Unregister, once the share answered" 10
left=$(shared_objects)
[ -z "$left" ] || fail "shared objects were left in the runtime folder: $left"
log_text() { cat "$VANTREL_HOME"/state/*.log 2>/dev/null; }
log_text | grep -q "PICF exit : .* left behind" || fail "the log does not say what is left behind"
echo "passed"
