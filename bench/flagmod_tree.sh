#!/usr/bin/env bash
# flagmod over a tree of 50,000 files (50 directories of 10 directories of 100 files) against
# chmod -R u+w on the same tree, in interleaved pairs. Target: flagmod at most 1.0 times chmod's
# time (medians).
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=${1:-build}
flagmod=$(realpath -e "$build/flagmod")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
for top in $(seq -w 1 50); do
  for middle in $(seq -w 1 10); do
    mkdir -p "TREE/D$top/E$middle"
    (cd "TREE/D$top/E$middle" && touch $(seq -f 'FILE%03g.TXT' 1 100))
  done
done
echo "$(find TREE -type f | wc -l) files in $work/TREE"
python3 "$here/paired.py" --warmup 3 --runs 20 "flagmod *.* /S /Q +A, 50,000 files" "chmod -R u+w ." 1.0 \
  "$flagmod 'TREE/*.*' /S /Q +A" "chmod -R u+w TREE"
