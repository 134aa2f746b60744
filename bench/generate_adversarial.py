#!/usr/bin/env python3
"""Writes the benchmark's adversarial inputs: shapes that make the report, the
closure or a single file as large as possible for the bytes read.

  fan    N top files each include the same N middle headers, each of which
         includes the same N base headers. The report lists 2N entries for
         every top file and N for every middle one: 6N^2 entries from
         2N^2 directives.
  chain  N files, f_i includes f_(i-1), named last file first, so that every
         file is met before the one it includes and the report lists
         N(N-1)/2 entries.
  lines  one file holding N distinct `#include "..."` lines.

Usage: generate_adversarial.py DIR CASE N  -- writes the files under DIR and
DIR/files.txt, one name a line, in the order they are to be named on the
command line (names are relative to DIR).
"""
import os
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


def lines(out_dir, n):
    width = len(str(n - 1))
    with open(os.path.join(out_dir, "lines.c"), "w") as f:
        for start in range(0, n, 100000):
            f.write("".join(f'#include "{i:0{width}d}.h"\n' for i in range(start, min(n, start + 100000))))
    return ["lines.c"]


CASES = {"fan": fan, "chain": chain, "lines": lines}


def main():
    out_dir, case, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
    os.makedirs(out_dir, exist_ok=True)
    names = CASES[case](out_dir, n)
    with open(os.path.join(out_dir, "files.txt"), "w") as f:
        f.write("\n".join(names) + "\n")


if __name__ == "__main__":
    main()
