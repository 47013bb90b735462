#!/usr/bin/env bash
# A user (not root) on a machine without sudo, a package missing: ./build.sh names the missing
# packages and the command that root runs to install them, and ends with status 1, where it ended
# with bash's "sudo: command not found" (127). The user, the missing package and the machine without
# sudo are made up: a folder of its own is the whole PATH, with stand-ins for id and dpkg-query.
set -euo pipefail
top=$1
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
for tool in bash dirname nproc awk; do
  ln -s "$(command -v "$tool")" "$bin/$tool"
done
printf '#!%s\necho 1000\n' "$(command -v bash)" >"$bin/id"
# Every package installed but zlib1g-dev.
printf '#!%s\nfor p in "$@"; do [ "$p" = zlib1g-dev ] || printf "ii %%s\\n" "$p"; done\n' "$(command -v bash)" \
  >"$bin/dpkg-query"
chmod +x "$bin/id" "$bin/dpkg-query"

status=0
said=$(PATH=$bin "$bin/bash" "$top/build.sh" run 2>&1) || status=$?
failed=0
[ "$status" -eq 1 ] || { echo "ended with status $status, not 1"; failed=1; }
grep -q "^Missing Debian packages: zlib1g-dev$" <<<"$said" || { echo "the missing package is not named"; failed=1; }
grep -qF "apt-get update && apt-get install -y zlib1g-dev" <<<"$said" ||
  { echo "the command for root is not given"; failed=1; }
[ "$failed" -eq 0 ] || { echo "it said:"; echo "$said"; }
exit $failed
