#!/usr/bin/env bash
# Start-up cost: exitset 7 against /bin/true, side by side. Target: at most 1.0 times /bin/true's
# time (medians).
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=${1:-build}
exitset=$(realpath -e "$build/exitset")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
hyperfine --warmup 50 --runs 2000 -N --ignore-failure --export-json "$work/times.json" "$exitset 7" "/bin/true"
python3 "$here/ratio.py" "$work/times.json" "exitset 7, start-up" "/bin/true" 1.0
