#!/usr/bin/env python3
"""Times incdeps-query's subcommands on saved reports against incdeps itself.

For each corpus, incdeps is run on it RUNS times (its report saved once to
OUT_DIR/query-NAME.txt), then each subcommand is run RUNS times on that
report, all with standard output to /dev/null. The table gives the median
wall time and the peak resident memory (/usr/bin/time's %M) of each, and
their ratios to incdeps's: the goals are each subcommand within 2x the
time incdeps takes to make the report and 4x its peak memory, and the
picture of a focus (dot --focus, no layout) on the 2,000-file generated
tree within 1 s. A subcommand that exits with status 2 ends the benchmark.

The names the subcommands are asked about come from the report: affected
and dot's focus take the name that most sections list, why the first
section's file and the last name it lists.

Usage: query.py --incdeps PATH --query PATH --out DIR --runs N
                [--corpus NAME:DIRECTORY:LISTFILE]... [--focus-corpus NAME]
Writes the table to standard output and to OUT_DIR/query-table.md.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def timed(argv, cwd, stdout=subprocess.DEVNULL):
    """Runs argv under /usr/bin/time; returns (wall seconds, peak KB, status).
    The wall time is taken here, finer than /usr/bin/time's hundredths."""
    with tempfile.NamedTemporaryFile("r") as times:
        started = time.perf_counter()
        status = subprocess.call(["/usr/bin/time", "-o", times.name, "-f", "%M"] + argv,
                                 cwd=cwd, stdout=stdout, stderr=subprocess.DEVNULL)
        seconds = time.perf_counter() - started
        kilobytes = times.read().split()[-1]
    return seconds, int(kilobytes), status


def measure(argv, cwd, runs):
    """Median seconds and largest peak MB over `runs` runs."""
    results = [timed(argv, cwd) for _ in range(runs)]
    for _, _, status in results:
        if status not in (0, 1):
            sys.exit(f"query.py: {' '.join(argv[:3])} exited with {status}")
    return statistics.median(r[0] for r in results), max(r[1] for r in results) / 1024


def first_line(argv):
    return subprocess.run(argv, stdout=subprocess.PIPE, check=False).stdout.split(b"\n")[0].decode(
        "utf-8", "surrogateescape")


def subcommands(query, report):
    """The command lines to time, by row name."""
    most = first_line([query, "list", "--listed", "-r", report]).split(" ", 1)[1]
    source = first_line([query, "list", "-r", report]).split(" ", 1)[1]
    with open(report, "rb") as f:
        head = f.read(1 << 22).split(b"\n\n")[0].split(b"\n")
    last = head[-1][5:-1].decode("utf-8", "surrogateescape") if len(head) > 1 else source
    base = [query]
    return [
        ("affected", base + ["affected", "-r", report, most]),
        ("cycles", base + ["cycles", "-r", report]),
        ("why", base + ["why", "-r", report, source, last]),
        ("costs", base + ["costs", "-r", report]),
        ("costs --format json", base + ["costs", "--format", "json", "-r", report]),
        ("json", base + ["json", "-r", report]),
        ("make", base + ["make", "-r", report]),
        ("dot", base + ["dot", "-r", report]),
        ("dot --focus --depth 2", base + ["dot", "--focus", most, "--depth", "2", "--includers", "-r", report]),
        ("dot --by-directory --max-nodes 200",
         base + ["dot", "--by-directory", "--max-nodes", "200", "-r", report]),
        ("direct --includers", base + ["direct", "--includers", "-r", report, most]),
        ("dead", base + ["dead", "-r", report]),
        ("order", base + ["order", "-r", report]),
    ]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--incdeps", required=True)
    parser.add_argument("--query", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--corpus", action="append", default=[])
    parser.add_argument("--focus-corpus", action="append", default=[])
    args = parser.parse_args()
    args.incdeps, args.query = os.path.abspath(args.incdeps), os.path.abspath(args.query)
    rows = ["| corpus | command | median s | ÷ incdeps | peak RSS MB | ÷ incdeps | within 2x and 4x |",
            "|---|---|---:|---:|---:|---:|---|"]
    for triple in args.corpus:
        name, directory, list_file = triple.split(":")
        with open(list_file, encoding="utf-8", errors="surrogateescape") as f:
            files = [line.rstrip("\n") for line in f if line.strip()]
        report = os.path.join(os.path.abspath(args.out), f"query-{name}.txt")
        with open(report, "wb") as out:
            subprocess.check_call([args.incdeps] + files, cwd=directory, stdout=out)
        base_s, base_mb = measure([args.incdeps] + files, directory, args.runs)
        rows.append(f"| {name} | incdeps (makes the report) | {base_s:.3f} | 1.00 | {base_mb:.0f} | 1.00 | |")
        for label, argv in subcommands(args.query, report):
            seconds, mb = measure(argv, args.out, args.runs)
            ratio_s, ratio_mb = seconds / max(base_s, 1e-3), mb / max(base_mb, 1e-3)
            if name in args.focus_corpus and label.startswith("dot --focus"):
                met = "yes" if seconds <= 1.0 else "no"
                met += " (≤ 1 s)"
            else:
                met = "yes" if ratio_s <= 2 and ratio_mb <= 4 else "no"
            rows.append(f"| {name} | {label} | {seconds:.3f} | {ratio_s:.2f} | {mb:.0f} | {ratio_mb:.2f} | {met} |")
            print(rows[-1], flush=True)
    table = "\n".join(rows) + "\n"
    print(table)
    with open(os.path.join(args.out, "query-table.md"), "w") as f:
        f.write(table)


if __name__ == "__main__":
    main()
