#!/usr/bin/env bash
# Builds the Windows programs and tests them under Wine: the unit tests cross-built, the end-to-end
# tests that hold on Windows (the Linux test binary running the .exe files), and a batch file that
# branches on each program's ERRORLEVEL. One throwaway Wine prefix and one wineserver serve the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/build-windows.sh >/dev/null
bash scripts/build.sh build >/dev/null

WINEPREFIX=$(mktemp -d /tmp/suite-wine-XXXXXX)
export WINEPREFIX WINEDEBUG=-all
# No Mono or Gecko: the programs need neither, and asking for them would wait for a download.
export WINEDLLOVERRIDES="mscoree,mshtml="
launchers=$WINEPREFIX/launchers
finish() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap finish EXIT
trap 'exit 130' INT TERM HUP
wineserver -p
wineboot -i >/dev/null 2>&1
# No display: the window system's null driver, so that Wine's desktop always has a driver to start
# with. The console host asks for the desktop at the first key; a desktop that found no driver once
# kept it waiting ten seconds.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1

# Each program's launcher takes its place for the end-to-end tests, which then run it under Wine;
# console_driver prepares a console for the console tests and runs a program in it.
mkdir -p "$launchers"
for program in exitset dayclock timegate chapdir vidkind revlines flagmod ebctext console_driver; do
  printf '#!/bin/sh\nexec "%s/scripts/wine-exec.sh" "%s/build-windows/%s.exe" "$@"\n' "$root" "$root" "$program" \
    >"$launchers/$program"
  chmod +x "$launchers/$program"
done

echo "== unit tests under Wine"
ctest --test-dir build-windows --output-on-failure

echo "== end-to-end tests under Wine"
# The list holds a pattern a line; a line starting with '-' leaves tests out.
filter="$(grep -v -e '^#' -e '^-' -e '^$' tests/windows/e2e_tests.txt | paste -sd:)-$(grep '^-' tests/windows/e2e_tests.txt | cut -c2- | paste -sd:)"
DOSUTILS_PROGRAM_DIR=$launchers DOSUTILS_PROGRAM_SYSTEM=windows build/tests/e2e_tests --gtest_brief=1 --gtest_filter="$filter"

echo "== batch file under Wine"
# libfaketime leaves its shared memory behind in every process that ends without running its
# destructor; what the batch run leaves is removed, so a later pid that repeats one finds nothing.
shm_before=$(ls /dev/shm)
(cd build-windows && FAKETIME="2004-05-08 09:05:03.075" FAKETIME_DONT_FAKE_MONOTONIC=1 \
  LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 \
  "$root/scripts/wine-exec.sh" cmd /c '..\tests\windows\errorlevel.bat')
for name in $(ls /dev/shm); do
  case "$name" in faketime_shm_* | sem.faketime_sem_*) ;; *) continue ;; esac
  grep -qxF "$name" <<<"$shm_before" && continue
  kill -0 "${name##*_}" 2>/dev/null || rm -f "/dev/shm/$name"
done
