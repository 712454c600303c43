#!/usr/bin/env bash
# ebctext against iconv -c -f IBM500 -t ISO-8859-1 on a 64 MiB DisplayWrite 4 document (a 4096-byte
# lead block, then EBCDIC lines of 10 to 75 characters ended by 15h or 06h), output to /dev/null, in
# interleaved pairs. Target: ebctext at most 0.6 times iconv's time (medians). Then ebctext against
# cat of the same document, each writing into a pipe that cat empties into /dev/null: how near the
# conversion comes to copying the bytes (target: at most 2.0). ebctext writes to the console, so it
# runs without a terminal (setsid) and its transcript, standard error, carries the text.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=${1:-build}
ebctext=$(realpath -e "$build/ebctext")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/benchmark_document.py" 64 "$work/document.dw4"
python3 "$here/paired.py" --setsid --runs 10 "ebctext, 64 MiB document" "iconv -c -f IBM500 -t ISO-8859-1" 0.6 \
  "$ebctext $work/document.dw4" "iconv -c -f IBM500 -t ISO-8859-1 $work/document.dw4"
python3 "$here/paired.py" --setsid --runs 10 "ebctext, 64 MiB document, into a pipe" "cat, into a pipe" 2.0 \
  "sh -c \"'$ebctext' '$work/document.dw4' 2>&1 >/dev/null | cat >/dev/null\"" \
  "sh -c \"cat '$work/document.dw4' | cat >/dev/null\""
