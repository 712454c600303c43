#!/usr/bin/env bash
# Builds the fuzz targets (clang's libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer)
# into build-fuzz/ and fuzzes each for the given seconds (60 by default), FUZZ_JOBS at a time (1 by
# default), starting from its seed corpus in tests/fuzz/corpus. New inputs are kept in
# build-fuzz/fuzz-corpus/NAME and crashing ones in build-fuzz/fuzz-crashes/NAME; once a crash is
# mended, copy its input into the seed corpus, where the test command replays it. Prints per target
# the runs, the coverage (edges and features) and the crashes found.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${FUZZ_JOBS:-1}
bash scripts/build.sh build-fuzz -DDOSUTILS_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo

fuzz_one() {
  local name=$1
  local corpus=build-fuzz/fuzz-corpus/$name crashes=build-fuzz/fuzz-crashes/$name
  mkdir -p "$corpus" "$crashes"
  "build-fuzz/tests/fuzz/$name" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$crashes/" \
    "$corpus" "tests/fuzz/corpus/$name" >"build-fuzz/fuzz-$name.log" 2>&1 || true
}

names=()
for source in tests/fuzz/*.cpp; do names+=("$(basename "$source" .cpp)"); done
for name in "${names[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  fuzz_one "$name" &
done
wait

printf '%-20s %12s %10s %10s %8s\n' target runs coverage features crashes
for name in "${names[@]}"; do
  log=build-fuzz/fuzz-$name.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  features=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  crashes=$(find "build-fuzz/fuzz-crashes/$name" -type f | wc -l)
  printf '%-20s %12s %10s %10s %8s\n' "$name" "${runs:-?}" "${coverage:-?}" "${features:-?}" "$crashes"
done
