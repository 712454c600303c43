#!/usr/bin/env bash
# Runs every benchmark of this folder against the build given (build/ by default) and prints one
# table of their results: program and work, peer, ratio, target, met or not. Each benchmark's own
# report goes to bench-report.txt in the current folder.
#   bench/all.sh [BUILD]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath "${1:-build}")
report=$PWD/bench-report.txt
: >"$report"
for benchmark in revlines_backwards ebctext_document ebctext_terminal flagmod_tree flagmod_slow_mount exitset_startup dayclock_refresh; do
  echo "== $benchmark" | tee -a "$report"
  bash "$here/$benchmark.sh" "$build" >>"$report" 2>&1 || echo "RESULT|$benchmark|-|failed|-|NOT met" >>"$report"
done
echo
grep '^RESULT|' "$report" | cut -d'|' -f2- |
  awk -F'|' 'BEGIN { printf "| %s | %s | %s | %s | %s |\n|---|---|---|---|---|\n", "program and work", "peer", "ratio", "target", "met" }
             { printf "| %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5 }'
