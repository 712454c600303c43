#!/usr/bin/env bash
# Builds the Debian package of the suite (the programs, their manual pages, the README and the
# copyright file) from the build in build/, and puts it in dist/ (or the folder given).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build
output=${1:-dist}
cpack --config build/CPackConfig.cmake -B "$output" >/dev/null
rm -rf "$output/_CPack_Packages"
ls "$output"/*.deb
