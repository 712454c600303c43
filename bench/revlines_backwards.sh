#!/usr/bin/env bash
# revlines against tac -b -s CR on a 256 MiB text file of CR LF lines (mostly short, some longer than
# the 4096-byte window), output to /dev/null, in interleaved pairs. Target: revlines at most 0.5 times
# tac's time (medians). Then revlines against cat of the same file, each writing into a pipe that cat
# empties into /dev/null: how near reading the file once, backwards, comes to reading it forwards
# (target: at most 2.0). Then revlines' peak memory for a 1 KiB and the 256 MiB file. Peak resident size
# counts the shared library pages a run happens to touch, so runs differ by noise that only adds:
# the smallest of 21 runs is the measure (the median is shown too). Target: the same within 64 KiB.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=${1:-build}
revlines=$(realpath -e "$build/revlines")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/text.txt" <<'PYTHON'
import random, sys
random.seed(1992)
words = [b"alpha", b"beta", b"gamma", b"delta", b"epsilon", b"zeta", b"eta", b"theta"]
target, size, lines = 256 * 1024 * 1024, 0, []
while size < target:
    if random.random() < 0.001:
        line = b"x" * random.randint(4097, 12000)
    else:
        line = b" ".join(random.choice(words) for _ in range(random.randint(0, 14)))
    lines.append(line + b"\r\n")
    size += len(line) + 2
open(sys.argv[1], "wb").write(b"".join(lines)[:target])
PYTHON
head -c 1024 "$work/text.txt" >"$work/small.txt"
cr=$'\r'
python3 "$here/paired.py" "revlines, 256 MiB CR LF text" "tac -b -s \$'\\r'" 0.5 \
  "$revlines $work/text.txt" "tac -b -s '$cr' $work/text.txt"
python3 "$here/paired.py" "revlines, 256 MiB CR LF text, into a pipe" "cat, into a pipe" 2.0 \
  "sh -c \"'$revlines' '$work/text.txt' | cat >/dev/null\"" "sh -c \"cat '$work/text.txt' | cat >/dev/null\""
peaks() {
  for run in $(seq 21); do /usr/bin/time -f %M "$revlines" "$1" 2>&1 >/dev/null; done | sort -n
}
small=$(peaks "$work/small.txt")
large=$(peaks "$work/text.txt")
smallest=$(($(echo "$large" | head -1) - $(echo "$small" | head -1)))
echo "peak memory (KiB), smallest of 21 runs: 1 KiB file $(echo "$small" | head -1)," \
  "256 MiB file $(echo "$large" | head -1), difference $smallest;" \
  "medians $(echo "$small" | sed -n 11p) and $(echo "$large" | sed -n 11p)"
echo "RESULT|revlines peak memory, 256 MiB against 1 KiB|-|+$smallest KiB|within 64 KiB|$([ "$smallest" -le 64 ] && echo met || echo 'NOT met')"
