#!/usr/bin/env bash
# Start-up cost: each program's shortest run (chapdir and ebctext: their instructions) against
# /bin/true, in interleaved pairs, without a terminal (setsid), so that the console is the
# transcript. Target: at most 1.3 times /bin/true's processor time (medians). The programs are linked against the system's C library, as Debian
# builds them, with the C++ runtime linked in.
#   bench/exitset_startup.sh [BUILD] [RUNS]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath -e "${1:-build}")
runs=${2:-2000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'one\r\ntwo\r\n' >"$work/notes.txt"
declare -A commands=(
  [exitset]="exitset 7"
  [vidkind]="vidkind x"
  [timegate]="timegate T0:00"
  [dayclock]="dayclock"
  [revlines]="revlines notes.txt"
  [flagmod]="flagmod notes.txt"
  [ebctext]="ebctext"
  [chapdir]="chapdir"
)
for program in exitset vidkind timegate dayclock revlines flagmod ebctext chapdir; do
  [ -x "$build/$program" ] || { echo "$build/$program is missing" >&2; exit 1; }
  # A run lasts about a millisecond, as long as starting it takes the runner: the processor time the
  # kernel counts for each run is the measure.
  python3 "$here/paired.py" --by-processor-time --setsid --cwd "$work" --warmup 50 --runs "$runs" \
    "${commands[$program]}, start-up" "/bin/true" 1.3 "$build/${commands[$program]}" "/bin/true"
done
