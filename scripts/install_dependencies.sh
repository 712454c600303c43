#!/usr/bin/env bash
# Installs the Debian packages the suite needs to build and to run its tests, where they are missing.
# With "windows": also what the Windows build needs, the MinGW-w64 cross compiler (its posix thread
# flavour, which has std::thread) and GoogleTest's sources to build with it, and Wine to run the
# programs and their tests.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libvterm-dev faketime attr e2fsprogs hyperfine ncurses-term strace)
packages+=(tmux)  # a terminal that reflows its lines on a resize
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
windows_packages=(g++-mingw-w64-x86-64-posix googletest wine wine64 zip)

# The packages of the list given that are not installed yet.
missing() {
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || echo "$package"
  done
}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
updated=false
install() {
  $updated || $sudo apt-get update -qq
  updated=true
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$@"
}

mapfile -t needed < <(missing "${packages[@]}")
if ((${#needed[@]})); then install "${needed[@]}"; fi
if [ "${1:-}" = windows ]; then
  # Wine's recommendations are a desktop's worth of libraries that headless runs never load.
  mapfile -t needed < <(missing "${windows_packages[@]}")
  if ((${#needed[@]})); then install --no-install-recommends "${needed[@]}"; fi
fi
