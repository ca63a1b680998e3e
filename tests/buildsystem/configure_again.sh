#!/usr/bin/env bash
# `make configure` again on a build directory made without ninja, once ninja has
# come (as setup brings it on a bare machine), and the other way round: each
# must succeed and keep the generator the directory was made with. The first
# directory is made as CI makes it, with WERROR=ON: the plain configure after it
# must leave every compile command as it was, so that nothing is compiled again.
# The second is made plain: WERROR=ON after it must change them, as an object
# made without it may hide a warning.
# usage: configure_again.sh <source dir>
set -u
source=$1

root=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-configure.XXXXXX")
trap 'rm -rf "$root"' EXIT

# Without ninja (setup installs it) there is only the one generator.
ninja=$(command -v ninja) || { echo "skipped: ninja is not installed"; exit 77; }

# PATH without ninja: each directory that holds it gives way to one of links to
# all it holds but ninja, apt-get and sudo, so that nothing can be installed.
# Another directory holds ninja alone.
mkdir "$root/tools" "$root/ninja"
ln -s "$ninja" "$root/ninja/ninja"
without_ninja=
IFS=: read -ra path_dirs <<< "$PATH"
for dir in "${path_dirs[@]}"; do
  if [ -x "$dir/ninja" ]; then
    ln -s "$dir"/* "$root/tools/" 2>/dev/null
    dir=$root/tools
  fi
  case ":$without_ninja:" in *":$dir:"*) ;; *) without_ninja=$without_ninja${without_ninja:+:}$dir ;; esac
done
rm -f "$root/tools/ninja" "$root/tools/apt-get" "$root/tools/sudo"
with_ninja=$without_ninja:$root/ninja

failed=0
# configure <PATH> <WERROR> <build dir> <expected generator>
configure() {
  # setup is taken as done: it would install the ninja hidden here.
  if ! env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL PATH="$1" \
      make -C "$source" -o setup configure WERROR="$2" BUILD="$3" > "$root/log" 2>&1; then
    echo "make configure failed, PATH=$1 WERROR=$2:"
    cat "$root/log"
    failed=1
    return
  fi
  local generator
  generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$3/CMakeCache.txt")
  if [ "$generator" != "$4" ]; then
    echo "$3 has generator '$generator', expected '$4' (PATH=$1)"
    failed=1
  fi
  local errors=OFF
  if warnings_are_errors "$3"; then errors=ON; fi
  if [ "$errors" != "$2" ]; then
    echo "$3: warnings as errors $errors after WERROR=$2"
    failed=1
  fi
}

# warnings_are_errors <build dir>: whether its first compile command has
# -Werror, itself or in a response file that it names.
warnings_are_errors() {
  local word words
  read -ra words <<< "$(grep -m1 '"command"' "$1/compile_commands.json")"
  for word in "${words[@]}"; do
    case $word in
      -Werror) return 0 ;;
      @*) grep -qx -- -Werror "${word#@}" 2>/dev/null && return 0 ;;
    esac
  done
  return 1
}

# same_commands <build dir> <saved compile_commands.json> <yes|no>
same_commands() {
  local same=no
  if cmp -s "$1/compile_commands.json" "$2"; then same=yes; fi
  if [ "$same" != "$3" ]; then
    echo "$1: compile commands the same after the second configure: $same, expected $3"
    diff "$2" "$1/compile_commands.json" | head -n 6
    failed=1
  fi
}

configure "$without_ninja" ON "$root/made-without-ninja" "Unix Makefiles"
cp "$root/made-without-ninja/compile_commands.json" "$root/ci-commands.json"
configure "$with_ninja" OFF "$root/made-without-ninja" "Unix Makefiles"
same_commands "$root/made-without-ninja" "$root/ci-commands.json" yes

configure "$with_ninja" OFF "$root/made-with-ninja" Ninja
cp "$root/made-with-ninja/compile_commands.json" "$root/plain-commands.json"
configure "$without_ninja" ON "$root/made-with-ninja" Ninja
same_commands "$root/made-with-ninja" "$root/plain-commands.json" no
exit $failed
