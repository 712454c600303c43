#!/usr/bin/env bash
# Installs the Debian packages that are missing for what is asked, one or more of:
#   build    (the default) what building the programs and their tests needs
#   package  also what building the Debian package needs
#   test     also what the tests need: the package build and its checks, the manual page tools,
#            clang and its tools, and a Samba server and client to try attributes against
#   windows  also the MinGW-w64 cross compiler (its posix thread flavour, which has std::thread),
#            GoogleTest's sources to build with it, and Wine to run the programs and their tests
# No service is started or enabled: Samba's server comes without its services, since the test that
# needs it starts a server of its own for each run.
set -euo pipefail
# The compilers and build tools; dpkg-buildflags (dpkg-dev) gives the hardening flags; the tests are
# built with GoogleTest and libvterm.
build_packages=(cmake ninja-build g++ pkg-config dpkg-dev libgtest-dev libgmock-dev libvterm-dev)
# CPack's Debian package finds its dependencies with dpkg-shlibdeps and file.
package_packages=(file)
test_packages=(faketime attr e2fsprogs hyperfine ncurses-term strace)
test_packages+=(tmux)  # a terminal that reflows its lines on a resize
# The manual pages are linted and shown in the tests.
test_packages+=(mandoc man-db)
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
# The services the Samba packages install; left disabled when this script installed them.
samba_services=(smbd nmbd samba-ad-dc)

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
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$@"
  if $own_policy; then
    $sudo rm -f "$policy"
    trap - EXIT
  fi
}

# Installing a service does not start it (the policy above) but enables it for the next boot;
# disabled here, for systemd and for the init scripts alike, where this script installed it.
# deb-systemd-helper keeps the choice for the package's later upgrades too.
disable_services() {
  for service in "${samba_services[@]}"; do
    if [ -e "/lib/systemd/system/$service.service" ]; then
      if command -v deb-systemd-helper >/dev/null; then
        $sudo deb-systemd-helper disable "$service.service" >/dev/null 2>&1 || true
      fi
      if command -v systemctl >/dev/null; then
        $sudo systemctl disable --quiet "$service.service" 2>/dev/null || true
        if [ -d /run/systemd/system ]; then $sudo systemctl stop "$service.service" 2>/dev/null || true; fi
      fi
    fi
    if command -v update-rc.d >/dev/null && [ -e "/etc/init.d/$service" ]; then
      $sudo update-rc.d "$service" disable >/dev/null 2>&1 || true
    fi
  done
}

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

mapfile -t needed < <(missing "${wanted[@]}")
if ((${#needed[@]})); then
  install "${needed[@]}"
  for package in "${needed[@]}"; do
    if [ "$package" = samba ]; then disable_services; fi
  done
fi
if $windows; then
  # Wine's recommendations are a desktop's worth of libraries that headless runs never load.
  mapfile -t needed < <(missing "${windows_packages[@]}")
  if ((${#needed[@]})); then install --no-install-recommends "${needed[@]}"; fi
fi
