#!/usr/bin/env bash
# revlines against tac -b -s CR on a 256 MiB text file of CR LF lines (mostly short, some longer than
# the 4096-byte window), output to /dev/null, side by side. Target: revlines at most 1.0 times tac's
# time. Then revlines' peak memory for a 1 KiB and the 256 MiB file (median of 9 runs each).
# Target: the same within 64 KiB.
set -euo pipefail
build=${1:-build}
revlines=$(realpath "$build/revlines")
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
head -c 1024 "$work/text.txt" > "$work/small.txt"
cr=$'\r'
hyperfine --warmup 2 --runs 15 -N --output=null "$revlines $work/text.txt" "tac -b -s '$cr' $work/text.txt"
median_kib() {
  for run in 1 2 3 4 5 6 7 8 9; do /usr/bin/time -f %M "$revlines" "$1" 2>&1 >/dev/null; done | sort -n | sed -n 5p
}
small=$(median_kib "$work/small.txt")
large=$(median_kib "$work/text.txt")
echo "peak memory (median KiB): 1 KiB file $small, 256 MiB file $large, difference $((large - small))"
