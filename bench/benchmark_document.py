#!/usr/bin/env python3
"""Writes the benchmarks' DisplayWrite 4 document: a 4096-byte lead block, then EBCDIC lines of 10 to
75 characters ended by 15h or 06h. The same size gives the same document.

  benchmark_document.py MEBIBYTES PATH
"""
import random, sys

random.seed(4)
text = "The quick brown fox jumps over the lazy dog, 0123456789 times! (Really?) [yes] {no} <a>".encode("cp500") * 2
target, size, parts = int(sys.argv[1]) * 1024 * 1024, 4096, [random.randbytes(4096)]
while size < target:
    start = random.randint(0, len(text) // 2)
    line = text[start:start + random.randint(10, 75)] + (b"\x15" if random.random() < 0.9 else b"\x06")
    parts.append(line)
    size += len(line)
open(sys.argv[2], "wb").write(b"".join(parts)[:target])
