#!/usr/bin/env python3
"""Writes the comparison corpus into a folder: texts for revlines, documents for ebctext and trees for
flagmod. The same seed gives the same corpus.

  corpus.py FOLDER [SEED]
"""
import itertools, os, random, sys

folder = sys.argv[1]
random.seed(int(sys.argv[2]) if len(sys.argv) > 2 else 11)
os.makedirs(f"{folder}/texts", exist_ok=True)
os.makedirs(f"{folder}/documents", exist_ok=True)


def text(size):
    """Lines of random bytes ended by CR, LF or CR LF; some longer than the 4096-byte window, some
    ending just at a window edge, a few with control and high bytes."""
    parts, length = [], 0
    breaks = [b"\r", b"\n", b"\r\n"]
    while length < size:
        kind = random.random()
        if kind < 0.75:
            line = bytes(random.choice(b"abcdefghij klmnopqrstuvwxyz") for _ in range(random.randint(0, 90)))
        elif kind < 0.85:
            line = b"x" * random.randint(4000, 20000)
        elif kind < 0.93:
            line = b"y" * (2047 - length % 2048)
        else:
            line = random.randbytes(random.randint(1, 300))
        line += random.choice(breaks)
        parts.append(line)
        length += len(line)
    data = b"".join(parts)[:size]
    return data[:-1] if random.random() < 0.3 and data else data


sizes = [0, 1, 2, 3, 4095, 4096, 4097, 8191, 8192, 16383, 16384, 16385, 49151, 49152, 49153]
sizes += [random.randint(1, 400000) for _ in range(25)]
for number, size in enumerate(sizes):
    open(f"{folder}/texts/text{number:02}.txt", "wb").write(text(size))


def document(size):
    """A lead block, then EBCDIC bytes of every value with the line ends 06h and 15h among them."""
    lead = random.randbytes(min(size, 4096))
    body = bytearray()
    while len(lead) + len(body) < size:
        kind = random.random()
        if kind < 0.6:
            body += bytes(random.choice(range(0x40, 0xFA)) for _ in range(random.randint(0, 120)))
        elif kind < 0.8:
            body += random.randbytes(random.randint(1, 200))
        else:
            body += b"\x40" * random.randint(70, 300)
        body += random.choice([b"\x15", b"\x06", b"\x15\x15", b""])
    return (lead + bytes(body))[:size]


sizes = [0, 1, 4095, 4096, 4097, 8192, 8193] + [random.randint(4097, 300000) for _ in range(20)]
for number, size in enumerate(sizes):
    open(f"{folder}/documents/document{number:02}.dw4", "wb").write(document(size))

# A tree with every combination of the stored attributes on files and directories: read-only as the
# write bits (and in the value on a directory), hidden, system and archive in user.DOSATTRIB, no
# value at all, a value of another form, and names beginning with a dot.
tree = f"{folder}/tree"
os.makedirs(tree, exist_ok=True)


def mark(path, bits, directory):
    if bits is None:
        return
    if bits == "blob":
        os.setxattr(path, "user.DOSATTRIB", b"\x00\x00\x03\x00", follow_symlinks=False)
        return
    stored = bits & (0x27 if directory else 0x26)
    os.setxattr(path, "user.DOSATTRIB", f"0x{stored:x}".encode(), follow_symlinks=False)


choices = list(range(16)) + [None, "blob"]
for top in range(3):
    base = f"{tree}/DIR{top}"
    for combination, bits in enumerate(choices):
        for dotted in (False, True):
            name = f"{'.' if dotted else ''}SUB{combination:02}"
            path = f"{base}/{name}"
            os.makedirs(path, exist_ok=True)
            for inner, inner_bits in enumerate(choices):
                file = f"{path}/F{inner:02}.TXT"
                open(file, "w").write("x")
                bit_value = inner_bits if isinstance(inner_bits, int) else 0
                os.chmod(file, 0o444 if bit_value & 1 else 0o644)
                mark(file, inner_bits if isinstance(inner_bits, int) else inner_bits, False)
            hidden = f"{path}/.hidden"
            open(hidden, "w").write("x")
            mark(path, bits, True)
    open(f"{base}/plain.txt", "w").write("x")
