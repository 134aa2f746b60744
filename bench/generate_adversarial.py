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
  long-flood
         one file holding N distinct `#include "..."` lines whose names of
         4,000 bytes fall in 32 groups, every name of a group with one hash
         under old_hash_name, and differ only in their last 16 bytes: a name
         index that compares the names of one hash in full compares each
         with the others of its group, 4,000 bytes at a time. The groups'
         hashes place them far enough apart that no probe walk grows long.
  long-plain
         the twin of long-flood: the same count and size, the first 3,992
         bytes of every name the same as there, the last eight random.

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


def old_unstep(state):
    """The value of state XOR word that old_step takes to `state`."""
    x = state
    for _ in range(64 // 29 + 1):
        x = state ^ (x >> 29)
    return (x * pow(ODD, -1, 1 << 64)) & MASK


def old_state_for(hash_value):
    """The state after the last word of a name whose length is a whole number
    of words (an empty tail) that old_hash_name takes to `hash_value`."""
    def undo_fold32(y):
        return y ^ (y >> 32)
    state = (undo_fold32(hash_value) * pow(0xD6E8FEB86659FD93, -1, 1 << 64)) & MASK
    return (undo_fold32(state) * pow(ODD, -1, 1 << 64)) & MASK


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


# The long-flood names: their size, how many groups share one hash each,
# and the step between the groups' hashes.
LONG_SIZE = 4000
LONG_GROUPS = 32
LONG_STEP = 128
LONG_COMMON = b"long/" * ((LONG_SIZE - 16) // 5) + b"/" * ((LONG_SIZE - 16) % 5)


def long_flood_names(n):
    """N distinct names of LONG_SIZE bytes, taken from the groups in turn:
    the same first LONG_SIZE - 16 bytes, eight that count, and eight solved
    so that the name has its group's hash under old_hash_name. Group g has
    the hash 0x5EED << 48 | g * LONG_STEP: in an index of 1,024 places or
    more the groups' home places lie LONG_STEP apart, more than a group's
    names at any time; in a smaller one the few names of a group so far
    leave room to the next group too."""
    start = ((LONG_SIZE + 1) * ODD) & MASK
    for at in range(0, len(LONG_COMMON), 8):
        start = old_step(start, int.from_bytes(LONG_COMMON[at:at + 8], "little"))
    wanted = [old_unstep(old_state_for(0x5EED << 48 | g * LONG_STEP)) for g in range(LONG_GROUPS)]
    names = []
    i = 0
    while len(names) < n:
        head = prefix(i)
        i += 1
        before = old_step(start, int.from_bytes(head, "little"))
        tail = (before ^ wanted[len(names) % LONG_GROUPS]).to_bytes(8, "little")
        if NOT_IN_NAME.isdisjoint(tail):
            names.append(LONG_COMMON + head + tail)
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


def long_flood(out_dir, n):
    names = long_flood_names(n)
    check_names(names)
    hashes = [old_hash_name(name) for name in names]
    if len(set(hashes)) != min(n, LONG_GROUPS) or any(
            hashes[k] != hashes[k % LONG_GROUPS] for k in range(n)):
        sys.exit("the long-flood names do not share one hash in each group")
    write_includes(os.path.join(out_dir, "long-flood.c"), names)
    return ["long-flood.c"]


def long_plain(out_dir, n):
    generator = random.Random(n)  # the same names on every run
    allowed = [b for b in range(256) if b not in NOT_IN_NAME]
    names = [name[:-8] + bytes(generator.choice(allowed) for _ in range(8)) for name in long_flood_names(n)]
    check_names(names)
    write_includes(os.path.join(out_dir, "long-plain.c"), names)
    return ["long-plain.c"]


CASES = {"fan": fan, "fan-reversed": fan_reversed, "chain": chain, "chain-reversed": chain_reversed,
         "lines": lines, "flood": flood, "plain": plain, "long-flood": long_flood, "long-plain": long_plain}


def main():
    out_dir, case, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
    os.makedirs(out_dir, exist_ok=True)
    names = CASES[case](out_dir, n)
    with open(os.path.join(out_dir, "files.txt"), "w") as f:
        f.write("\n".join(names) + "\n")


if __name__ == "__main__":
    main()
