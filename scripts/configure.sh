#!/usr/bin/env bash
# Configures a build directory of this checkout.
# usage: configure.sh <build dir> <cmake options>...
# Run after setup.sh, which may install ninja. A directory configured before
# keeps the generator recorded in its cache, as cmake refuses another one; a new
# directory, or one whose first configure stopped before recording it, gets
# Ninja when it is installed.
set -eu
build=$1
shift
generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [ -z "$generator" ]; then
  if command -v ninja >/dev/null; then generator=Ninja; else generator="Unix Makefiles"; fi
fi
exec cmake -S "$(dirname "$0")/.." -B "$build" -G "$generator" "$@"
