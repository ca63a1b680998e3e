#!/usr/bin/env bash
# `make configure` again on a build directory made without ninja, once ninja has
# come (as setup brings it on a bare machine), and the other way round: each
# must succeed and keep the generator the directory was made with.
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
# configure <PATH> <build dir> <expected generator>
configure() {
  # setup is taken as done: it would install the ninja hidden here.
  if ! env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL PATH="$1" \
      make -C "$source" -o setup configure BUILD="$2" > "$root/log" 2>&1; then
    echo "make configure failed, PATH=$1:"
    cat "$root/log"
    failed=1
    return
  fi
  local generator
  generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$2/CMakeCache.txt")
  if [ "$generator" != "$3" ]; then
    echo "$2 has generator '$generator', expected '$3' (PATH=$1)"
    failed=1
  fi
}

configure "$without_ninja" "$root/made-without-ninja" "Unix Makefiles"
configure "$with_ninja" "$root/made-without-ninja" "Unix Makefiles"
configure "$with_ninja" "$root/made-with-ninja" Ninja
configure "$without_ninja" "$root/made-with-ninja" Ninja
exit $failed
