#!/usr/bin/env bash
# Start-up cost: exitset 7 against /bin/true, in interleaved pairs. Target: at most 1.0 times /bin/true's
# time (medians).
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=${1:-build}
exitset=$(realpath -e "$build/exitset")
# A run lasts about a millisecond, as long as starting it takes the runner: the processor time the
# kernel counts for each run is the measure.
python3 "$here/paired.py" --by-processor-time --warmup 50 --runs 2000 "exitset 7, start-up" "/bin/true" 1.0 \
  "$exitset 7" "/bin/true"
