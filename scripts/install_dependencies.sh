#!/usr/bin/env bash
# Installs the Debian packages that are missing for what is asked, one or more of:
#   build    (the default) what building the programs and their tests needs
#   package  also what building the Debian package needs
#   test     also what the tests need: the package build and its checks, the manual page tools,
#            clang and its tools, and a Samba server and client to try attributes against
#   windows  also the MinGW-w64 cross compiler (its posix thread flavour, which has std::thread),
#            GoogleTest's sources to build with it, and Wine to run the programs and their tests
# Only the packages named here and what they depend on are installed, without the packages they
# recommend. No service is started, and none that the install brought is left enabled: the test that
# needs Samba's server starts a server of its own for each run. The names of the packages installed
# are added to /var/lib/dosutils-dependencies/installed, one a line, for removing them again
# (README.md says how).
set -euo pipefail
# The compilers and build tools; dpkg-buildflags (dpkg-dev) gives the hardening flags; the tests are
# built with GoogleTest and libvterm.
build_packages=(cmake ninja-build g++ pkg-config dpkg-dev libgtest-dev libgmock-dev libvterm-dev)
# CPack's Debian package finds its dependencies with dpkg-shlibdeps and file; the package built from
# packaging/debian needs debhelper, and build-essential, which dpkg-buildpackage checks for, and
# fakeroot for a build user who is not root.
package_packages=(file debhelper build-essential fakeroot)
test_packages=(faketime attr e2fsprogs ncurses-term strace)
test_packages+=(tmux)  # a terminal that reflows its lines on a resize
# The manual pages are linted and shown in the tests; the lint finds the pages they refer to among
# the system's (iconv(1) is in manpages).
test_packages+=(mandoc man-db manpages)
# The Debian package is checked with lintian and hardening-check (devscripts).
test_packages+=(lintian devscripts)
# The format of the code is checked, and clang-tidy analyses it.
test_packages+=(clang-format clang-tidy)
# The fuzz targets are built with clang and its libFuzzer.
test_packages+=(clang libclang-rt-dev)
# Attributes are tried against a real Samba server and client.
test_packages+=(samba smbclient)
test_packages+=(dosfstools fusefat)  # FAT images, mounted without the kernel's vfat, for chapdir and flagmod there
windows_packages=(g++-mingw-w64-x86-64-posix googletest wine wine64 zip msitools wixl)

# The packages of the list given that are not installed yet.
missing() {
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || echo "$package"
  done
}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
updated=false
policy=/usr/sbin/policy-rc.d
# Installs the packages given. While it runs, a policy-rc.d that refuses every action (exit code
# 101) keeps the packages' scripts from starting a service, unless the machine has one already.
install() {
  $updated || $sudo apt-get update -qq
  updated=true
  local own_policy=false
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\n# Left by install_dependencies.sh while it installs: no service starts.\nexit 101\n' |
      $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
    own_policy=true
    trap '$sudo rm -f "$policy"' EXIT
  fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$@"
  if $own_policy; then
    $sudo rm -f "$policy"
    trap - EXIT
  fi
}

# The services enabled for the next boot: systemd's links in /etc/systemd/system and the init
# scripts' start links in /etc/rc?.d, one name a line.
enabled_services() {
  {
    find /etc/systemd/system -mindepth 2 -path '*.wants/*' 2>/dev/null || true
    find /etc/rc[2-5].d -name 'S*' 2>/dev/null | sed 's|/S[0-9]*|/|' || true
  } | sed 's|.*/||' | sort -u
}

# Installing a service does not start it (the policy above) but enables it for the next boot: each
# one enabled since the list given (of enabled_services) is disabled again, for systemd and the init scripts alike, and
# stopped where systemd runs. deb-systemd-helper keeps the choice for the package's later upgrades.
disable_services_since() {
  local service owner
  local -A was_enabled=()
  for service in $1; do was_enabled[$service]=1; done
  for service in $(enabled_services); do
    [ -z "${was_enabled[$service]:-}" ] || continue
    case $service in
      *.service | *.socket | *.timer | *.path)
        if command -v deb-systemd-helper >/dev/null; then
          # It works for a package's scripts only: it is told the package that ships the unit.
          owner=$({ dpkg-query -S "/lib/systemd/system/$service" "/usr/lib/systemd/system/$service" 2>/dev/null ||
            true; } | sed -n '1s/:.*//p')
          $sudo env DPKG_MAINTSCRIPT_PACKAGE="${owner:-dosutils}" deb-systemd-helper disable "$service" >/dev/null 2>&1 ||
            true
        fi
        if command -v systemctl >/dev/null; then
          $sudo systemctl disable --quiet "$service" 2>/dev/null || true
          if [ -d /run/systemd/system ]; then $sudo systemctl stop "$service" 2>/dev/null || true; fi
        fi
        ;;
      *)
        if command -v update-rc.d >/dev/null && [ -e "/etc/init.d/$service" ]; then
          $sudo update-rc.d "$service" disable >/dev/null 2>&1 || true
        fi
        ;;
    esac
  done
}

# Adds the names given to the list of what this script installed.
record() {
  $sudo mkdir -p "$(dirname "$record_file")"
  printf '%s\n' "$@" | $sudo tee -a "$record_file" >/dev/null
}
record_file=/var/lib/dosutils-dependencies/installed

wanted=()
windows=false
[ $# -gt 0 ] || set -- build
for part in "$@"; do
  case $part in
    build) wanted+=("${build_packages[@]}") ;;
    package) wanted+=("${build_packages[@]}" "${package_packages[@]}") ;;
    test) wanted+=("${build_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
    windows) wanted+=("${build_packages[@]}") windows=true ;;
    *) echo "install_dependencies.sh: unknown part '$part' (build, package, test or windows)" >&2; exit 2 ;;
  esac
done

services_before=$(enabled_services)
mapfile -t needed < <(missing "${wanted[@]}")
if ((${#needed[@]})); then
  install "${needed[@]}"
  record "${needed[@]}"
fi
if $windows; then
  mapfile -t needed < <(missing "${windows_packages[@]}")
  if ((${#needed[@]})); then
    install "${needed[@]}"
    record "${needed[@]}"
  fi
fi
disable_services_since "$services_before"
