#!/usr/bin/env bash
# Builds the Debian package of the suite (the programs, their manual pages, the README and the
# copyright file) from the build in build/, and puts it in dist/ (or the folder given). Its files'
# times are SOURCE_DATE_EPOCH, the last commit's time unless given, so that two builds of one commit
# are the same package byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_dependencies.sh package
bash scripts/build.sh build
output=${1:-dist}
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || stat -c %Y packaging/changelog)
fi
export SOURCE_DATE_EPOCH
cpack --config build/CPackConfig.cmake -B "$output" >/dev/null
rm -rf "$output/_CPack_Packages"
ls "$output"/*.deb
