#!/usr/bin/env bash
# A source file added to a library's folders is built without a word to CMake: the next build runs
# CMake again, which finds it, while a build with nothing to do runs nothing, and globs nothing
# again either (a second start of the program waited seconds for that). Checked on a copy of the
# tree, configured as ./build.sh run does, with a file added to a sub-folder of a library's src/.
set -euo pipefail
# A compiler launcher of the person's (ccache) would keep its cache in the test run's home.
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
top=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree"
tar -C "$top" --exclude=./build --exclude='./build-*' --exclude=./.git -cf - . | tar -C "$work/tree" -xf -
cd "$work/tree"
cmake --preset run -B "$work/build" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
status=0
if grep -q VerifyGlobs "$work/build/build.ninja"; then
  echo "every build globs the tree again (CONFIGURE_DEPENDS): glob with vnt_glob instead"
  status=1
fi
folder=$(find VantBase/src -mindepth 1 -type d | sort | head -1)
echo 'int vntAddedSourceProbe() { return 1; }' >"$folder/added_probe.cpp"
ninja -C "$work/build" build.ninja >"$work/regenerate.log" 2>&1 || { cat "$work/regenerate.log"; exit 1; }
if ! grep -q "added_probe.cpp" "$work/build/build.ninja"; then
  echo "a file added to $folder is left out of the build"
  status=1
fi
if ! ninja -C "$work/build" -n build.ninja | grep -q "no work to do"; then
  echo "a build with no change runs CMake again"
  status=1
fi
exit $status
