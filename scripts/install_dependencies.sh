#!/usr/bin/env bash
# Installs the Debian packages the suite needs to build and to run its tests, where they are missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libvterm-dev faketime attr e2fsprogs hyperfine ncurses-term strace)
# The manual pages are linted and shown in the tests.
packages+=(mandoc man-db)
# The Debian package is built (CPack, dpkg-shlibdeps, file) and checked with lintian.
packages+=(dpkg-dev file lintian)
# The format of the code is checked, and clang-tidy analyses it.
packages+=(clang-format clang-tidy)
# The fuzz targets are built with clang and its libFuzzer.
packages+=(clang libclang-rt-dev)
# Attributes are tried against a real Samba server and client.
packages+=(samba smbclient)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
