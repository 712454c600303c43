#!/usr/bin/env bash
# ebctext against cat on a real terminal: each types the same text into an 80 by 25 tmux window of
# a private server, ebctext a 16 MiB DisplayWrite 4 document (benchmark_document.py),
# cat the text ebctext shows for it. Interleaved pairs, wall clock from start to the command's end,
# the terminal's own drawing included, since that is what a reader waits for. Target: at most 1.5.
#   bench/ebctext_terminal.sh [BUILD] [RUNS]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=${1:-build}
runs=${2:-9}
ebctext=$(realpath -e "$build/ebctext")
command -v tmux >/dev/null || {
  echo "RESULT|ebctext, 16 MiB document, on tmux|cat, on tmux|-|at most 1.5|NOT met (no tmux)"
  exit 0
}
work=$(mktemp -d)
socket="ebctext-bench-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
python3 "$here/benchmark_document.py" 16 "$work/document.dw4"
# The text as ebctext shows it, for cat to type (the terminal ends its lines as ebctext's).
setsid -w "$ebctext" "$work/document.dw4" 2>"$work/shown.txt" >/dev/null </dev/null || true
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -s bench "sleep 100000"
tmux -L "$socket" set-option -g status off >/dev/null
# One run in a new window: the wall clock from its start until it signals its end.
timed() {
  local start end
  start=$(date +%s.%N)
  tmux -L "$socket" new-window -t bench "$1; tmux -L $socket wait-for -S ran"
  tmux -L "$socket" wait-for ran
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
ours=() theirs=()
for round in $(seq 0 "$runs"); do
  if [ $((round % 2)) -eq 0 ]; then
    a=$(timed "'$ebctext' '$work/document.dw4'")
    b=$(timed "cat '$work/shown.txt'")
  else
    b=$(timed "cat '$work/shown.txt'")
    a=$(timed "'$ebctext' '$work/document.dw4'")
  fi
  # The first round warms the caches and the server.
  [ "$round" -eq 0 ] && continue
  ours+=("$a") theirs+=("$b")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
a=$(median "${ours[@]}")
b=$(median "${theirs[@]}")
ratio=$(echo "scale=2; $a / $b" | bc)
echo "ebctext, 16 MiB document, on tmux: $runs interleaved pairs; median wall-clock $a s against $b s, ratio $ratio; target: at most 1.5"
met=$(echo "$ratio <= 1.5" | bc)
echo "RESULT|ebctext, 16 MiB document, on tmux|cat, on tmux|$ratio|at most 1.5|$([ "$met" -eq 1 ] && echo met || echo 'NOT met')"
