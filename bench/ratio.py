#!/usr/bin/env python3
"""Reads hyperfine's JSON export of two commands (ours first, the peer second), prints the median
times and their ratio, and a result line for all.sh:

  RESULT|program and work|peer|ratio|target|met

  ratio.py JSON PROGRAM PEER TARGET
"""
import json, statistics, sys

path, program, peer, target = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
ours, theirs = (statistics.median(result["times"]) for result in json.load(open(path))["results"])
ratio = ours / theirs
print(f"median {ours * 1000:.1f} ms against {theirs * 1000:.1f} ms: ratio {ratio:.2f} (target at most {target})")
print(f"RESULT|{program}|{peer}|{ratio:.2f}|at most {target}|{'met' if ratio <= target else 'NOT met'}")
