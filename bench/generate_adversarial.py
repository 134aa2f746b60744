#!/usr/bin/env python3
"""Writes the benchmark's adversarial inputs: shapes that make the report, the
closure or a single file as large as possible for the bytes read.

  fan    N top files each include the same N middle headers, each of which
         includes the same N base headers. The report lists 2N entries for
         every top file and N for every middle one: 6N^2 entries from
         2N^2 directives.
  fan-reversed
         the same files named the other way round, base headers first, so
         that every file includes files met before it.
  chain  N files, f_i includes f_(i-1), named last file first, so that every
         file is met before the one it includes and the report lists
         N(N-1)/2 entries.
  chain-reversed
         the same files named first file first, so that every file includes
         the file met just before it and the order of every file must change.
  lines  one file holding N distinct `#include "..."` lines.
  flood  one file holding N distinct `#include "..."` lines whose 16-byte
         names all have the same 64-bit hash under the old unseeded name
         hash (old_hash_name below): a name index keyed by it puts every name
         in one chain of probes.
  plain  the twin of flood: the same count and shape, the first eight bytes
         of every name the same as there, the last eight random.

Usage: generate_adversarial.py DIR CASE N  -- writes the files under DIR and
DIR/files.txt, one name a line, in the order they are to be named on the
command line (names are relative to DIR).
"""
import os
import random
import sys


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def fan(out_dir, n):
    width = len(str(n - 1))
    base = [f"b{i:0{width}d}.h" for i in range(n)]
    middle = [f"m{i:0{width}d}.h" for i in range(n)]
    top = [f"t{i:0{width}d}.c" for i in range(n)]
    middle_text = "".join(f'#include "{name}"\n' for name in base)
    top_text = "".join(f'#include "{name}"\n' for name in middle)
    for name in base:
        write(os.path.join(out_dir, name), f"int {name[:-2]};\n")
    for name in middle:
        write(os.path.join(out_dir, name), middle_text)
    for name in top:
        write(os.path.join(out_dir, name), top_text)
    return top + middle + base


def chain(out_dir, n):
    names = [f"f{i}.h" for i in range(n)]
    write(os.path.join(out_dir, names[0]), "int f0;\n")
    for i in range(1, n):
        write(os.path.join(out_dir, names[i]), f'#include "{names[i - 1]}"\n')
    return names[::-1]


def fan_reversed(out_dir, n):
    return fan(out_dir, n)[::-1]


def chain_reversed(out_dir, n):
    return chain(out_dir, n)[::-1]


def lines(out_dir, n):
    width = len(str(n - 1))
    with open(os.path.join(out_dir, "lines.c"), "w") as f:
        for start in range(0, n, 100000):
            f.write("".join(f'#include "{i:0{width}d}.h"\n' for i in range(start, min(n, start + 100000))))
    return ["lines.c"]


MASK = (1 << 64) - 1
ODD = 0x9E3779B97F4A7C15
# Bytes that cannot stand inside `#include "..."`: the closing delimiters,
# NUL, the line ends and the end-of-contents mark.
NOT_IN_NAME = frozenset(b'\0">\r\n\x1a')
# The free first eight bytes of a flood name.
PREFIX_ALPHABET = b"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
# The value every flood name's second word is solved to meet (any will do).
FLOOD_TARGET = 0x5EED5EED5EED5EED


def old_step(state, word):
    state = ((state ^ word) * ODD) & MASK
    return state ^ (state >> 29)


def old_hash_name(name):
    """The old unseeded name hash that the flood targets (hashName in
    src/include_graph.cpp before it took a seed), for little-endian loads:
    eight bytes at a time, multiplied and folded, then the tail of 0 to 7
    bytes and a final mix. No step depends on a secret and each can be
    undone, which is what lets the flood solve for its names."""
    left = len(name)
    state = ((left + 1) * ODD) & MASK
    at = 0
    while left >= 8:
        state = old_step(state, int.from_bytes(name[at:at + 8], "little"))
        at += 8
        left -= 8
    rest = name[at:]
    word = 0
    if left >= 4:
        front = int.from_bytes(rest[:4], "little")
        back = int.from_bytes(rest[left - 4:], "little")
        word = (front << 32) | back
    elif left > 0:
        word = (rest[0] << 16) | (rest[left // 2] << 8) | rest[left - 1]
    state = ((state ^ word) * ODD) & MASK
    state ^= state >> 32
    state = (state * 0xD6E8FEB86659FD93) & MASK
    return state ^ (state >> 32)


def prefix(i):
    """The i-th eight-byte prefix: i in base 62, one alphabet byte a digit."""
    digits = bytearray()
    for _ in range(8):
        i, digit = divmod(i, len(PREFIX_ALPHABET))
        digits.append(PREFIX_ALPHABET[digit])
    return bytes(digits)


def flood_names(n):
    """N distinct 16-byte names with one 64-bit hash under old_hash_name.
    After the first word the state is known; a second word equal to that
    state XOR FLOOD_TARGET brings every name to the same state, and all
    later steps are the same for names of one length. A prefix whose
    solved word holds a byte that cannot be in a name is passed over."""
    names = []
    start = ((16 + 1) * ODD) & MASK
    i = 0
    while len(names) < n:
        head = prefix(i)
        i += 1
        tail = (old_step(start, int.from_bytes(head, "little")) ^ FLOOD_TARGET).to_bytes(8, "little")
        if NOT_IN_NAME.isdisjoint(tail):
            names.append(head + tail)
    return names


def write_includes(path, names):
    with open(path, "wb") as f:
        f.write(b"".join(b'#include "' + name + b'"\n' for name in names))


def check_names(names):
    for name in names:
        if not NOT_IN_NAME.isdisjoint(name):
            sys.exit(f"{name!r} holds a byte that cannot be in a name")
    if len(set(names)) != len(names):
        sys.exit("two names are the same")


def flood(out_dir, n):
    names = flood_names(n)
    check_names(names)
    if len({old_hash_name(name) for name in names}) != 1:
        sys.exit("the flood names do not share one hash")
    write_includes(os.path.join(out_dir, "flood.c"), names)
    return ["flood.c"]


def plain(out_dir, n):
    generator = random.Random(n)  # the same names on every run
    allowed = [b for b in range(256) if b not in NOT_IN_NAME]
    names = [name[:8] + bytes(generator.choice(allowed) for _ in range(8)) for name in flood_names(n)]
    check_names(names)
    write_includes(os.path.join(out_dir, "plain.c"), names)
    return ["plain.c"]


CASES = {"fan": fan, "fan-reversed": fan_reversed, "chain": chain, "chain-reversed": chain_reversed,
         "lines": lines, "flood": flood, "plain": plain}


def main():
    out_dir, case, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
    os.makedirs(out_dir, exist_ok=True)
    names = CASES[case](out_dir, n)
    with open(os.path.join(out_dir, "files.txt"), "w") as f:
        f.write("\n".join(names) + "\n")


if __name__ == "__main__":
    main()
