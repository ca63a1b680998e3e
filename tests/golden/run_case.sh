#!/usr/bin/env bash
# Runs one golden case: copies its input files into a fresh directory, runs the
# program there with the case's arguments, and compares stdout and the whole
# directory tree afterwards with expected/. Any stray or missing file fails.
#
# A case folder holds:
#   args        one argument per line (an empty file: no argument)
#   in/         files copied into the working directory (optional)
#   setup       bash lines sourced in the working directory before the run (optional);
#               TMP is "." unless setup changes it
#   expected/stdout   the exact bytes of standard output; " at $XXXXXXXX" stands
#                     for the eight address digits of an error report
#   expected/files/   the working directory's tree after the run (empty
#                     directories are not compared)
set -u
tolvane=$(realpath "$1")
# Absolute, because the run and the setup lines work from another directory.
case_dir=$(realpath "$2")
name=$(basename "$case_dir")

root=$(mktemp -d "${TMPDIR:-/tmp}/golden.XXXXXX")
trap 'rm -rf "$root"' EXIT
work=$root/work
mkdir "$work"
[ -d "$case_dir/in" ] && cp -a "$case_dir/in/." "$work/"

args=()
[ -f "$case_dir/args" ] && mapfile -t args < "$case_dir/args"

(
  cd "$work" || exit 99
  export TMP=.
  # shellcheck disable=SC1091
  [ -f "$case_dir/setup" ] && source "$case_dir/setup"
  exec "$tolvane" "${args[@]}"
) > "$root/stdout"
status=$?

# Shows bytes with control characters visible: <CR>, <LF>, <81>.
visible() {
  perl -0777 -pe 's/\r/<CR>/g; s/\n/<LF>\n/g; s/([^\x20-\x7e\n])/sprintf("<%02X>",ord($1))/ge' "$1"
}

failed=0
if [ "$status" -ne 0 ]; then
  echo "$name: exit status $status, expected 0"
  failed=1
fi

perl -0777 -pi -e 's/ at \$[0-9A-F]{8}\r\n/ at \$XXXXXXXX\r\n/g' "$root/stdout"
if ! cmp -s "$root/stdout" "$case_dir/expected/stdout"; then
  echo "$name: stdout differs"
  echo "--- expected"; visible "$case_dir/expected/stdout"
  echo "--- actual"; visible "$root/stdout"
  failed=1
fi

expected_files=$root/expected_files
mkdir "$expected_files"
[ -d "$case_dir/expected/files" ] && cp -a "$case_dir/expected/files/." "$expected_files/"
find "$work" "$expected_files" -depth -type d -empty -mindepth 1 -delete
if ! diff -r --no-dereference -q "$expected_files" "$work" > "$root/tree"; then
  echo "$name: files differ"
  sed "s#$expected_files#expected#g; s#$work#actual#g" "$root/tree"
  while read -r _ a _ b _; do
    if [ -f "$a" ] && [ -f "$b" ]; then
      echo "--- expected ${a#"$expected_files"/}"; visible "$a" | head -c 4000
      echo "--- actual"; visible "$b" | head -c 4000
    fi
  done < <(grep '^Files ' "$root/tree")
  failed=1
fi
exit $failed
