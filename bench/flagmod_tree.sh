#!/usr/bin/env bash
# flagmod over a tree of 50,000 files (50 directories of 10 directories of 100 files), each run
# changing every file, against its peers doing the same work on the same tree, in interleaved pairs:
# hidden set then cleared (+H, -H with /S /Q) against chmod -R u-w then u+w, and against setfattr
# through find writing the value that flagmod writes, then the one it writes back. Target: flagmod
# at most 1.0 times each peer's time (medians). Then flagmod's peak memory for a tree of 500 and one
# of 50,000 files (smallest of 5 runs each). Target: the same within 256 KiB.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=${1:-build}
flagmod=$(realpath -e "$build/flagmod")
command -v setfattr >/dev/null || { echo "flagmod_tree: setfattr is missing (Debian package attr)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# A tree of tops directories of 10 directories of 100 files.
tree() {
  for top in $(seq -w 1 "$2"); do
    for middle in $(seq -w 1 10); do
      mkdir -p "$1/D$top/E$middle"
      (cd "$1/D$top/E$middle" && touch $(seq -f 'FILE%03g.TXT' 1 100))
    done
  done
}
tree TREE 50
tree SMALL 1
rm -r SMALL/D1/E0[2-9] SMALL/D1/E10
echo "$(find TREE -type f | wc -l) files in $work/TREE"
python3 "$here/paired.py" --warmup 2 --runs 10 "flagmod +H, -H /S /Q, 50,000 files" "chmod -R u-w, u+w" 1.0 \
  "sh -c \"'$flagmod' 'TREE/*.*' /S /Q +H && '$flagmod' 'TREE/*.*' /S /Q -H\"" \
  "sh -c 'chmod -R u-w TREE && chmod -R u+w TREE'"
python3 "$here/paired.py" --warmup 2 --runs 10 "flagmod +H, -H /S /Q, 50,000 files" \
  "find -type f -exec setfattr -n user.DOSATTRIB {} +" 1.0 \
  "sh -c \"'$flagmod' 'TREE/*.*' /S /Q +H && '$flagmod' 'TREE/*.*' /S /Q -H\"" \
  "sh -c 'find TREE -type f -exec setfattr -n user.DOSATTRIB -v 0x22 {} + && find TREE -type f -exec setfattr -n user.DOSATTRIB -v 0x20 {} +'"
peak() {
  for run in $(seq 5); do
    /usr/bin/time -f %M "$flagmod" "$1/*.*" /S /Q +H 2>&1 >/dev/null
    "$flagmod" "$1/*.*" /S /Q -H
  done | sort -n | head -1
}
small=$(peak SMALL)
large=$(peak TREE)
difference=$((large - small))
echo "peak memory (KiB), smallest of 5 runs changing every file: 500 files $small, 50,000 files $large," \
  "difference $difference"
echo "RESULT|flagmod peak memory, 50,000 files against 500|-|+$difference KiB|within 256 KiB|$([ "$difference" -le 256 ] && echo met || echo 'NOT met')"
