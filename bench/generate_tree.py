#!/usr/bin/env python3
"""Writes a synthetic C project shaped like a real one, for the benchmark.

The project has modules of about 100 files each. A module's headers stand in
layers: a header includes a few headers of the layers below it in its own
module and a few bottom-layer headers of nearby lower modules; the bottom
layer includes the core module's bottom layer; all include a system header. Every module also has .c files on top that include
headers of their module and its neighbours. A few pairs of headers include
each other. Each module reaches a bounded part of the project, so the report
grows in proportion to the number of files, as in real trees.

Usage: generate_tree.py [--path-bytes N] [--tree] DIR FILES
Writes DIR/files.txt, one name a line, headers first, in the order they are
to be named on the command line, relative to DIR/run/here.

--path-bytes N  lengthens each module's directory name so that every header's
                path in the tree is N bytes (a tree whose names alone are
                larger than an argument list may be).
--tree          writes the includes as a project built with `-I .` does: a
                header's own module's headers by their name beside it
                ("h03.h"), every other header by its path from the root
                (<mod00002/include/h01.h>); the tree is for incdeps-view or
                incdeps-tree, and files.txt holds the tree paths, with no
                DIR/run/here.
"""
import argparse
import os
import random

FILES_PER_MODULE = 100
HEADERS_PER_MODULE = 40
LAYERS = 5
BOTTOM = HEADERS_PER_MODULE // LAYERS  # headers in the bottom layer
NEIGHBOURS = 3
SYSTEM_HEADERS = ["stddef.h", "stdint.h", "stdio.h", "stdlib.h", "string.h", "errno.h", "limits.h"]


# Appended, cut to length, to a module's directory name under --path-bytes.
FILLER = "-" + "a-directory-name-made-long-on-purpose-" * 7


def module_dir(module, path_bytes):
    """The directory of a module: modNNNNN, lengthened to make a header's
    path path_bytes long."""
    short = f"mod{module:05d}"
    return short + FILLER[:max(0, path_bytes - len(header_name(module, 0, short)))]


def header_name(module, index, directory=None):
    return f"{directory or f'mod{module:05d}'}/include/h{index:02d}.h"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--path-bytes", type=int, default=0)
    parser.add_argument("--tree", action="store_true")
    parser.add_argument("dir")
    parser.add_argument("files", type=int)
    args = parser.parse_args()
    out_dir, files = args.dir, args.files
    if len(FILLER) + len(header_name(0, 0)) < args.path_bytes:
        parser.error(f"--path-bytes is at most {len(FILLER) + len(header_name(0, 0))}")
    directories = {}

    def header(module, index):
        if module not in directories:
            directories[module] = module_dir(module, args.path_bytes)
        return header_name(module, index, directories[module])

    def include(includer_module, module, index, in_header):
        """The directive that includes header index of module."""
        if not args.tree:
            return f'#include "../../{header(module, index)}"'
        if in_header and module == includer_module:
            return f'#include "h{index:02d}.h"'
        return f"#include <{header(module, index)}>"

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
                lines.append(include(module, module, i, True))
            if layer == 0:
                # The bottom layer leans only on the core module's bottom layer.
                if module != 0:
                    lines.append(include(module, 0, rng.randrange(BOTTOM), True))
            else:
                for m in rng.sample(neighbours, min(len(neighbours), 2)):
                    lines.append(include(module, m, rng.randrange(BOTTOM), True))
            lines.append(f"#include <{rng.choice(SYSTEM_HEADERS)}>")
            lines += [f"int mod{module}_f{index}_{k}(int x);" for k in range(6)]
            lines.append("#endif")
            sources[header(module, index)] = lines
        # A few header pairs that include each other.
        if module % 10 == 3:
            a, b = header(module, 1), header(module, 2)
            sources[a].insert(2, include(module, module, 2, True))
            sources[b].insert(2, include(module, module, 1, True))
        for index in range(FILES_PER_MODULE - HEADERS_PER_MODULE):
            lines = [f"/* module {module}, unit {index} */"]
            for i in rng.sample(range(HEADERS_PER_MODULE), 4):
                lines.append(include(module, module, i, False))
            for m in rng.sample(neighbours, min(len(neighbours), 2)):
                lines.append(include(module, m, rng.randrange(BOTTOM), False))
            lines.append("#include <stdio.h>")
            lines += ["", f"int mod{module}_unit{index}(int x) {{", "  return x + 1;", "}"]
            sources[f"{directories[module]}/src/u{index:02d}.c"] = lines
    # Files are named as the directives write them, relative to a directory
    # two levels down, so that every mention matches a named file; for a
    # tree, by their paths in it.
    names = []
    for name in sorted(sources, key=lambda n: (not n.endswith(".h"), n)):
        path = os.path.join(out_dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write("\n".join(sources[name]) + "\n")
        names.append(name if args.tree else "../../" + name)
    if not args.tree:
        os.makedirs(os.path.join(out_dir, "run", "here"), exist_ok=True)
    with open(os.path.join(out_dir, "files.txt"), "w") as f:
        f.write("\n".join(names) + "\n")


if __name__ == "__main__":
    main()
