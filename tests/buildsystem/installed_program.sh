#!/usr/bin/env bash
# Installs the build into a fresh prefix and converts the sample folder with the
# installed program, in a fresh directory that is also TMP; stdout and the
# message files must match the expected bytes, and nothing else may appear.
# usage: installed_program.sh <cmake> <build dir> <sample folder> <expected dir>
set -u
cmake=$1 build=$2 sample=$3 expected=$4

root=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-install.XXXXXX")
# cmake --install records what it installed in the build directory; the record
# of a real `make install` is put back afterwards.
manifest=$build/install_manifest.txt
if [ -f "$manifest" ]; then cp -p "$manifest" "$root/manifest"; fi
restore() {
  if [ -f "$root/manifest" ]; then mv -f "$root/manifest" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$root"
}
trap restore EXIT

if ! "$cmake" --install "$build" --prefix "$root/prefix" > "$root/install.log" 2>&1; then
  cat "$root/install.log"
  exit 1
fi
installed=$(cd "$root/prefix" && find . ! -type d | sort)
if [ "$installed" != "./bin/tolvane" ]; then
  echo "installed: $installed; expected ./bin/tolvane alone"
  exit 1
fi

mkdir "$root/work"
(cd "$root/work" && TMP=$root/work exec "$root/prefix/bin/tolvane" -nr0 -telm "$sample") > "$root/stdout"
status=$?
failed=0
if [ "$status" -ne 0 ]; then
  echo "exit status $status, expected 0"
  failed=1
fi
cmp "$expected/stdout" "$root/stdout" || failed=1
made=$(cd "$root/work" && ls -A)
wanted=$(cd "$expected" && ls -A | grep -v '^stdout$')
if [ "$made" != "$wanted" ]; then
  echo "files made:" $made
  echo "expected:  " $wanted
  failed=1
fi
for f in $wanted; do
  [ -f "$root/work/$f" ] && { cmp "$expected/$f" "$root/work/$f" || failed=1; }
done
exit $failed
