#!/usr/bin/env bash
# Cross-builds the suite for 64-bit Windows into build-windows/ (or the folder given), installing what
# is missing first, and packs the eight programs into a zip there.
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
archive="$build/$(sed -n 's/^project(\([A-Za-z0-9_-]*\).*/\1/p' CMakeLists.txt)-windows-x86_64.zip"
rm -f "$archive"
(cd "$build" && zip -q -X "${archive##*/}" "${programs[@]/%/.exe}")
echo "$archive"
