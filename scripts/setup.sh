#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test Tolvane; given
# "bench", also what bench/run.sh needs besides: git for git mailsplit, and cc
# for its C tools.
# usage: setup.sh [bench]
set -eu
missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
command -v g++ >/dev/null || missing+=(g++)
command -v make >/dev/null || missing+=(make)
command -v perl >/dev/null || missing+=(perl)
command -v diff >/dev/null || missing+=(diffutils)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
# The file-system tests make and mount FAT and ext4 images; the formatting tools
# live in sbin, which an ordinary user's PATH may lack.
command -v fusefat >/dev/null || missing+=(fusefat)
PATH="$PATH:/usr/sbin:/sbin" command -v mkfs.fat >/dev/null || missing+=(dosfstools)
PATH="$PATH:/usr/sbin:/sbin" command -v mkfs.ext4 >/dev/null || missing+=(e2fsprogs)
if [ "${1:-}" = bench ]; then
  command -v git >/dev/null || missing+=(git)
  command -v cc >/dev/null || missing+=(gcc)
fi
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
else
  sudo apt-get update -qq
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
