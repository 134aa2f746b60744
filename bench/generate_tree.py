#!/usr/bin/env python3
"""Writes a synthetic C project shaped like a real one, for the benchmark.

The project has modules of about 100 files each. A module's headers stand in
layers: a header includes a few headers of the layers below it in its own
module and a few bottom-layer headers of nearby lower modules; the bottom
layer includes the core module's bottom layer; all include a system header. Every module also has .c files on top that include
headers of their module and its neighbours. A few pairs of headers include
each other. Each module reaches a bounded part of the project, so the report
grows in proportion to the number of files, as in real trees.

Usage: generate_tree.py DIR FILES  -- writes DIR/files.txt, one name a line,
headers first, in the order they are to be named on the command line.
"""
import os
import random
import sys

FILES_PER_MODULE = 100
HEADERS_PER_MODULE = 40
LAYERS = 5
BOTTOM = HEADERS_PER_MODULE // LAYERS  # headers in the bottom layer
NEIGHBOURS = 3
SYSTEM_HEADERS = ["stddef.h", "stdint.h", "stdio.h", "stdlib.h", "string.h", "errno.h", "limits.h"]


def header_name(module, index):
    return f"mod{module:05d}/include/h{index:02d}.h"


def main():
    out_dir, files = sys.argv[1], int(sys.argv[2])
    modules = max(1, files // FILES_PER_MODULE)
    rng = random.Random(files)
    sources = {}
    layer_of = lambda index: index * LAYERS // HEADERS_PER_MODULE
    for module in range(modules):
        neighbours = list(range(max(0, module - NEIGHBOURS), module))
        for index in range(HEADERS_PER_MODULE):
            layer = layer_of(index)
            lines = [f"#ifndef MOD{module}_H{index}", f"#define MOD{module}_H{index}"]
            below = [i for i in range(HEADERS_PER_MODULE) if layer_of(i) < layer]
            for i in rng.sample(below, min(len(below), 3)):
                lines.append(f'#include "../../{header_name(module, i)}"')
            if layer == 0:
                # The bottom layer leans only on the core module's bottom layer.
                if module != 0:
                    lines.append(f'#include "../../{header_name(0, rng.randrange(BOTTOM))}"')
            else:
                for m in rng.sample(neighbours, min(len(neighbours), 2)):
                    lines.append(f'#include "../../{header_name(m, rng.randrange(BOTTOM))}"')
            lines.append(f"#include <{rng.choice(SYSTEM_HEADERS)}>")
            lines += [f"int mod{module}_f{index}_{k}(int x);" for k in range(6)]
            lines.append("#endif")
            sources[header_name(module, index)] = lines
        # A few header pairs that include each other.
        if module % 10 == 3:
            a, b = header_name(module, 1), header_name(module, 2)
            sources[a].insert(2, f'#include "../../{b}"')
            sources[b].insert(2, f'#include "../../{a}"')
        for index in range(FILES_PER_MODULE - HEADERS_PER_MODULE):
            lines = [f"/* module {module}, unit {index} */"]
            for i in rng.sample(range(HEADERS_PER_MODULE), 4):
                lines.append(f'#include "../../{header_name(module, i)}"')
            for m in rng.sample(neighbours, min(len(neighbours), 2)):
                lines.append(f'#include "../../{header_name(m, rng.randrange(BOTTOM))}"')
            lines.append("#include <stdio.h>")
            lines += ["", f"int mod{module}_unit{index}(int x) {{", "  return x + 1;", "}"]
            sources[f"mod{module:05d}/src/u{index:02d}.c"] = lines
    # Files are named as the directives write them, relative to a directory
    # two levels down, so that every mention matches a named file.
    names = []
    for name in sorted(sources, key=lambda n: (not n.endswith(".h"), n)):
        path = os.path.join(out_dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write("\n".join(sources[name]) + "\n")
        names.append("../../" + name)
    os.makedirs(os.path.join(out_dir, "run", "here"), exist_ok=True)
    with open(os.path.join(out_dir, "files.txt"), "w") as f:
        f.write("\n".join(names) + "\n")


if __name__ == "__main__":
    main()
