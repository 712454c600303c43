#!/usr/bin/env python3
"""Runs two commands in interleaved pairs (ours, then the peer, then the peer, then ours, ...), so
that a busy machine's changing load falls on both alike, and prints the medians of their wall-clock
and processor times, their ratio, and a result line for all.sh:

  RESULT|program and work|peer|ratio|target|met

  paired.py [--runs N] [--warmup N] [--setsid] [--cwd DIR] [--by-processor-time] LABEL PEER TARGET
            'OUR COMMAND' 'PEER COMMAND'

Commands are split like shell words and run directly, standard output and error to /dev/null and
standard input from it; --setsid starts each in a session of its own, without a terminal. The ratio
is of the wall-clock medians, or with --by-processor-time of the processor times (user and system)
that the kernel counts for each run: for a run of a millisecond the runner's own cost of starting it
weighs on the wall clock as much as the run itself.
"""
import argparse, os, shlex, statistics, time

parser = argparse.ArgumentParser()
parser.add_argument("--runs", type=int, default=15)
parser.add_argument("--warmup", type=int, default=2)
parser.add_argument("--setsid", action="store_true")
parser.add_argument("--cwd")
parser.add_argument("--by-processor-time", action="store_true")
parser.add_argument("label")
parser.add_argument("peer")
parser.add_argument("target", type=float)
parser.add_argument("ours")
parser.add_argument("theirs")
options = parser.parse_args()
if options.cwd:
    os.chdir(options.cwd)
null = os.open(os.devnull, os.O_RDWR)
actions = [(os.POSIX_SPAWN_DUP2, null, 0), (os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]


def run(words):
    start = time.perf_counter()
    pid = os.posix_spawnp(words[0], words, os.environ, file_actions=actions, setsid=options.setsid)
    _, status, usage = os.wait4(pid, 0)
    return time.perf_counter() - start, usage.ru_utime + usage.ru_stime


commands = [shlex.split(options.ours), shlex.split(options.theirs)]
wall, cpu = ([], []), ([], [])
for round_number in range(options.warmup + options.runs):
    order = (0, 1) if round_number % 2 == 0 else (1, 0)
    for which in order:
        elapsed, used = run(commands[which])
        if round_number >= options.warmup:
            wall[which].append(elapsed)
            cpu[which].append(used)
ours, theirs = (statistics.median(times) for times in wall)
ourCpu, theirCpu = (statistics.median(times) for times in cpu)
ratio = ourCpu / theirCpu if options.by_processor_time else ours / theirs
print(f"{options.label}: {options.runs} interleaved pairs; median wall-clock {ours * 1000:.2f} ms against "
      f"{theirs * 1000:.2f} ms, ratio {ours / theirs:.2f}; median processor time {ourCpu * 1000:.2f} ms against "
      f"{theirCpu * 1000:.2f} ms, ratio {ourCpu / theirCpu:.2f}; target: at most {options.target}"
      f"{' in processor time' if options.by_processor_time else ''}")
print(f"RESULT|{options.label}|{options.peer}|{ratio:.2f}|at most {options.target}|{'met' if ratio <= options.target else 'NOT met'}")
