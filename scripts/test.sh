#!/usr/bin/env bash
# Checks the format, builds everything and runs every test: once as built, the end-to-end tests once
# more on a clock moved to another day, then clang-tidy over
# the library and the programs, then the tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and last every fuzz target (built with clang) over its seed corpus, a
# replay without fuzzing (scripts/fuzz.sh fuzzes).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
bash scripts/install_dependencies.sh test
bash scripts/check_format.sh
bash scripts/build.sh build
ctest --test-dir build -j"$jobs" --output-on-failure
# Only the plain build runs on the moved clock: the code that reads the clock is the same in the
# sanitized one, whose runtime would have to accept a library preloaded ahead of it.
bash scripts/test-moved-clock.sh build
bash scripts/check_tidy.sh build
bash scripts/build.sh build-sanitize -DDOSUTILS_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-sanitize -j"$jobs" --output-on-failure
bash scripts/build.sh build-fuzz -DDOSUTILS_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build-fuzz -j"$jobs" --output-on-failure
