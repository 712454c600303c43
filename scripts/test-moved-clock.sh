#!/usr/bin/env bash
# Runs the end-to-end tests of the build folder given (build unless told) with the machine's clock
# moved, for every process, to a Wednesday in September two minutes before midnight (its own clock
# runs on from there): what a test checks must not hang on the day, the month or the hour it runs at.
# Tests that set a clock of their own keep it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
moved_clock=(FAKETIME='@2027-09-15 23:58:30' FAKETIME_DONT_FAKE_MONOTONIC=1
  LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1)
# The clock library lets the processes started from one another share its state through a semaphore
# and a shared memory file in /dev/shm, which the first of them makes, for its own user alone, and
# names in FAKETIME_SHARED. A process that cannot open them makes its own, and stops where that name
# is taken (by what a program that ended without removing it left). So one process made here holds
# them for the whole run, open to the ordinary user some tests start programs as.
env "${moved_clock[@]}" bash -c 'exec sleep infinity' &
holder=$!
shared=("/dev/shm/sem.faketime_sem_$holder" "/dev/shm/faketime_shm_$holder")
# Ended, and its files removed, when the script ends.
trap 'kill "$holder" 2>/dev/null; rm -f "${shared[@]}"' EXIT
for _ in $(seq 1000); do
  if [ -e "${shared[0]}" ] && [ -e "${shared[1]}" ]; then break; fi
  sleep 0.01
done
chmod 666 "${shared[@]}"
# Left out, since the preloaded clock library changes what they measure in every process: the tests
# of which descriptors a program starts with and of a run with a single descriptor free (the library
# holds descriptors of its own), and of memory that runs out as a program starts (the library takes
# memory of its own first).
left_out=(
  'StartUp\.NoFileTakesAClosedStandardHandle'
  'ChapdirRun\.OneFreeDescriptorIsEnough'
  'OutOfMemoryRun\.RunningOutAtStartUpEndsWithTheReport'
)
exclude="^($(IFS='|'; echo "${left_out[*]}"))\$"
env "${moved_clock[@]}" FAKETIME_SHARED="/faketime_sem_$holder /faketime_shm_$holder" \
  ctest --test-dir "$build" -j"$(nproc)" --output-on-failure -L e2e -E "$exclude"
