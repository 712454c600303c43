#!/usr/bin/env bash
# Cross-builds the suite for 64-bit Windows into build-windows/ (or the folder given), installing what
# is missing first, and packs the eight programs with README.txt and LICENSE.txt into a zip and an
# installer (MSI) there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_dependencies.sh windows
build=${1:-build-windows}
shift || true
# The compilers are chosen when the folder is first configured, and kept.
toolchain=()
[ -f "$build/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/windows-x86_64.cmake")
cmake -S . -B "$build" -G Ninja "${toolchain[@]}" "$@" >/dev/null
ninja -C "$build"
programs=(exitset dayclock timegate chapdir vidkind revlines flagmod ebctext)
name=$(sed -n 's/^project(\([A-Za-z0-9_-]*\).*/\1/p' CMakeLists.txt)
version=$(sed -n 's/^project([A-Za-z0-9_-]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# Windows text files end their lines in CR LF.
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
crlf packaging/windows/README.txt "$build/README.txt"
crlf LICENSE "$build/LICENSE.txt"
documents=(README.txt LICENSE.txt)

archive="$build/$name-windows-x86_64.zip"
rm -f "$archive"
(cd "$build" && zip -q -X "${archive##*/}" "${programs[@]/%/.exe}" "${documents[@]}")
echo "$archive"

# The installer, which upgrades any build installed before it.
installer="$build/$name-windows-x86_64.msi"
bash scripts/windows-installer.sh "$build" "$version" "$installer"
echo "$installer"
