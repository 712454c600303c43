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

echo "== packages"
failed() {
  echo "FAILED: $*" >&2
  exit 1
}
programs_and_documents() {
  printf '%s\n' LICENSE.txt README.txt chapdir.exe dayclock.exe ebctext.exe exitset.exe flagmod.exe revlines.exe \
    timegate.exe vidkind.exe | LC_ALL=C sort
}
# The zip's documents are Windows text files (CR LF), the licence the repository's own.
zip=build-windows/dosutils-windows-x86_64.zip
[ "$(unzip -Z1 "$zip" | LC_ALL=C sort)" = "$(programs_and_documents)" ] || failed "the zip holds $(unzip -Z1 "$zip")"
for document in README.txt LICENSE.txt; do
  lines=$(unzip -p "$zip" "$document" | grep -c -v $'\r$' || true)
  [ "$lines" = 0 ] || failed "$lines lines of $document do not end in CR LF"
done
unzip -p "$zip" LICENSE.txt | tr -d '\r' | cmp - LICENSE || failed "LICENSE.txt is not LICENSE"

echo "== installer under Wine"
# An older build installed, upgraded by this one, then by a rebuild of this one, an older one refused,
# and removed: one entry in the list of programs to uninstall and one PATH entry at every step, the
# programs used by name from another folder, and nothing left after removing: not the folder, not its
# place on the system PATH, not the entry.
msi=$(winepath -w "$root/build-windows/dosutils-windows-x86_64.msi")
version=$(sed -n 's/^project([A-Za-z0-9_-]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
packages=$WINEPREFIX/packages
mkdir -p "$packages"
bash scripts/windows-installer.sh build-windows 0.9.0 "$packages/older.msi"
bash scripts/windows-installer.sh build-windows "$version" "$packages/rebuilt.msi"
older=$(winepath -w "$packages/older.msi")
rebuilt=$(winepath -w "$packages/rebuilt.msi")
installed="$WINEPREFIX/drive_c/Program Files/dosutils"
system_path() {
  wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH | tr -d '\r' |
    sed -n 's/^ *PATH *REG_[A-Z_]* *//p'
}
# The versions of the entries named dosutils in the list of programs to uninstall, a line each.
installed_versions() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s | tr -d '\r' |
    awk '/^HKEY/ { name = ""; shown = "" } /^ *DisplayName / { name = $3 } /^ *DisplayVersion / { shown = $3 }
         name == "dosutils" && shown != "" { print shown; name = "" }'
}
path_before=$(system_path)
installed_as() {
  [ "$(installed_versions)" = "$1" ] || failed "$2: the entries are for: $(installed_versions | paste -sd' ')"
  [ "$(ls "$installed" | LC_ALL=C sort)" = "$(programs_and_documents)" ] || failed "$2: installed: $(ls "$installed")"
  [ "$(system_path)" = 'C:\Program Files\dosutils\;'"$path_before" ] || failed "$2: PATH is $(system_path)"
}
"$root/scripts/wine-exec.sh" msiexec /i "$older" /qn || failed "msiexec /i of 0.9.0 ended with $?"
installed_as 0.9.0 "0.9.0 installed"
"$root/scripts/wine-exec.sh" msiexec /i "$msi" /qn || failed "msiexec /i ended with $?"
installed_as "$version" "upgraded to $version"
mkdir -p "$WINEPREFIX/drive_c/elsewhere"
(cd "$WINEPREFIX/drive_c/elsewhere" && "$root/scripts/wine-exec.sh" cmd /c "$(winepath -w "$root/tests/windows/installed.bat")")
"$root/scripts/wine-exec.sh" msiexec /i "$rebuilt" /qn || failed "msiexec /i of the rebuild ended with $?"
installed_as "$version" "rebuilt $version installed"
# Windows Installer ends a refused installation with 1603, of which Wine gives Linux the low byte.
code=0
"$root/scripts/wine-exec.sh" msiexec /i "$older" /qn || code=$?
[ "$code" = 67 ] || failed "installing 0.9.0 over $version ended with $code"
installed_as "$version" "0.9.0 refused"
"$root/scripts/wine-exec.sh" msiexec /x "$rebuilt" /qn || failed "msiexec /x ended with $?"
[ ! -e "$installed" ] || failed "$installed is left after removing"
[ "$(system_path)" = "$path_before" ] || failed "PATH is $(system_path) after removing"
[ -z "$(installed_versions)" ] || failed "the uninstall entry is left after removing"
echo "installed, upgraded twice, downgrade refused, removed"
