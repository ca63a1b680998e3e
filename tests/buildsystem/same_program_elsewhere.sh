#!/usr/bin/env bash
# Builds the program again in a directory elsewhere, configured like the build
# under test, and compares the two byte for byte: no path of the checkout or of
# the build directory may end up in the program.
# usage: same_program_elsewhere.sh <cmake> <source dir> <program> <configure arguments>...
set -u
cmake=$1 source=$2 program=$3
shift 3

root=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-rebuild.XXXXXX")
trap 'rm -rf "$root"' EXIT
build=$root/elsewhere/build

if ! { "$cmake" -S "$source" -B "$build" -DBUILD_TESTING=OFF "$@" &&
       "$cmake" --build "$build" --target tolvane -j 4; } > "$root/log" 2>&1; then
  cat "$root/log"
  exit 1
fi
if ! cmp "$program" "$build/tolvane"; then
  echo "strings that differ (< $program, > $build/tolvane):"
  diff <(strings -a "$program") <(strings -a "$build/tolvane") | head -n 20
  exit 1
fi
