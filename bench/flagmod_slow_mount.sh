#!/usr/bin/env bash
# flagmod listing a tree of 5,000 files in 20 folders on a mount where every lookup, getattr,
# readdir and getxattr waits 0.2 ms before it is answered (slow_passthrough.c, a FUSE passthrough of
# a local folder, standing in for a network share), against find printing each entry's mode and
# path there, in interleaved pairs. Target: flagmod '*.*' /S /Q at most 0.30 times find's time
# (medians). Then the same two on the local folder itself, where the walk reads one entry at a time
# as it did (target: at most 1.7, its ratio there before it read ahead). Needs a C compiler,
# libfuse3-dev and /dev/fuse; run as root (or with fusermount3 from fuse3, to unmount).
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=${1:-build}
flagmod=$(realpath -e "$build/flagmod")
if ! pkg-config --exists fuse3 || ! command -v cc >/dev/null || [ ! -c /dev/fuse ]; then
  echo "flagmod_slow_mount: needs cc, libfuse3-dev (apt-get install libfuse3-dev fuse3) and /dev/fuse" >&2
  exit 1
fi
work=$(mktemp -d)
unmount() {
  if mountpoint -q "$work/mount"; then umount "$work/mount" 2>/dev/null || fusermount3 -u "$work/mount"; fi
  rm -rf "$work"
}
trap unmount EXIT
# shellcheck disable=SC2046
cc -O2 -o "$work/slow_passthrough" "$here/slow_passthrough.c" $(pkg-config --cflags --libs fuse3)
mkdir "$work/local" "$work/mount"
for folder in $(seq -w 1 20); do
  mkdir "$work/local/D$folder"
  (cd "$work/local/D$folder" && touch $(seq -f 'FILE%03g.TXT' 1 250))
done
# As many requests are answered at once as a file server would (libfuse answers ten by default).
"$work/slow_passthrough" "$work/local" 200 "$work/mount" -o max_threads=64 -o max_idle_threads=64
for wait in $(seq 100); do mountpoint -q "$work/mount" && break; sleep 0.1; done
mountpoint -q "$work/mount" || { echo "flagmod_slow_mount: the mount did not come up" >&2; exit 1; }
echo "$(find "$work/mount" -type f | wc -l) files in $work/mount, each request waiting 0.2 ms"
python3 "$here/paired.py" --setsid --warmup 1 --runs 7 --cwd "$work/mount" \
  "flagmod '*.*' /S /Q, 5,000 files, every request waiting 0.2 ms" "find . -printf '%M %p\\n'" 0.30 \
  "$flagmod '*.*' /S /Q" "find . -printf '%M %p\\n'"
python3 "$here/paired.py" --setsid --warmup 2 --runs 15 --cwd "$work/local" \
  "flagmod '*.*' /S /Q, 5,000 files, local" "find . -printf '%M %p\\n'" 1.7 \
  "$flagmod '*.*' /S /Q" "find . -printf '%M %p\\n'"
