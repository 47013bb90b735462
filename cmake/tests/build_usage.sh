#!/usr/bin/env bash
# ./build.sh without a command shows how to use it and ends with status 2: every command that it
# takes is named in that usage.
set -euo pipefail
script=$1/build.sh
status=0
usage=$("$script") || status=$?
if [ "$status" -ne 2 ]; then
  echo "./build.sh without a command ended with status $status"
  exit 1
fi
commands=$(sed -n 's/^  \([a-z][a-z]*\))$/\1/p' "$script")
[ -n "$commands" ] || { echo "no command found in $script"; exit 1; }
missing=0
for command in $commands; do
  grep -q "^ *\./build\.sh $command " <<<"$usage" || { echo "the usage does not name: $command"; missing=1; }
done
[ "$missing" -eq 0 ] || { echo "its usage:"; echo "$usage"; }
exit $missing
