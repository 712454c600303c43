#!/usr/bin/env bash
# Builds the suite and its tests into build/ (or the folder given), installing what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_dependencies.sh build
build=${1:-build}
shift || true
cmake -S . -B "$build" -G Ninja "$@" >/dev/null
ninja -C "$build"
