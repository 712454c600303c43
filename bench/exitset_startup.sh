#!/usr/bin/env bash
# Start-up cost: exitset 7 against /bin/true, side by side. Target: at most 1.5 times /bin/true.
set -euo pipefail
build=${1:-build}
exitset=$(realpath "$build/exitset")
hyperfine --warmup 50 --runs 2000 -N --ignore-failure "$exitset 7" "/bin/true"
