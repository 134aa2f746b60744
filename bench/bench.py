#!/usr/bin/env python3
"""Times incdeps against cat on the benchmark corpora and prints a table.

Each corpus is a directory to run in and a list of file names. For each one,
`cat` of the files to /dev/null and `incdeps` of the same files to /dev/null
run alternately, several times; the table gives the minimum and median wall
times, the ratio of the medians, incdeps's peak resident memory and the size
of its report. The generated series is also plotted (time against number of
files), and its reports are checked to be identical from run to run.

Usage: bench.py INCDEPS OUT_DIR RUNS CORPUS...  where CORPUS is
NAME:DIRECTORY:LISTFILE.
"""
import hashlib
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(argv, cwd, stdout_path="/dev/null"):
    """Runs argv in cwd with standard output to stdout_path; returns
    wall seconds."""
    out = os.open(stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    # The child inherits the directory.
    here = os.getcwd()
    os.chdir(cwd)
    start = time.perf_counter()
    try:
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, out, 1)])
    finally:
        os.chdir(here)
    _, status = os.waitpid(pid, 0)
    seconds = time.perf_counter() - start
    os.close(out)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed with status {status}")
    return seconds


def peak_memory_kib(argv, cwd, stdout_path):
    """Runs argv under /usr/bin/time and returns its peak resident memory.
    (A child started from this interpreter would count the interpreter's
    memory as its own: Linux keeps the peak from before exec.)"""
    with tempfile.NamedTemporaryFile("r") as report:
        run_once(["/usr/bin/time", "-f", "%M", "-o", report.name] + argv, cwd, stdout_path)
        return int(report.read().split()[-1])


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def bench_corpus(incdeps, out_dir, runs, name, directory, list_file):
    with open(list_file, encoding="utf-8", errors="surrogateescape") as f:
        files = [line.rstrip("\n") for line in f if line.strip()]
    cat = subprocess.run(["which", "cat"], capture_output=True, text=True, check=True).stdout.strip()
    size = sum(os.path.getsize(os.path.join(directory, name_)) for name_ in files)
    cat_times, incdeps_times, peak = [], [], 0
    for _ in range(runs):
        cat_times.append(run_once([cat] + files, directory))
        incdeps_times.append(run_once([incdeps] + files, directory))
    reports = []
    for attempt in range(2):
        path = os.path.join(out_dir, f"report-{name}-{attempt}.txt")
        peak = max(peak, peak_memory_kib([incdeps] + files, directory, path))
        reports.append((os.path.getsize(path), sha256(path)))
        os.remove(path)
    return {
        "name": name, "files": len(files), "bytes": size,
        "cat_min": min(cat_times), "cat_median": statistics.median(cat_times),
        "min": min(incdeps_times), "median": statistics.median(incdeps_times),
        "rss_kib": peak, "report": reports[0][0], "stable": reports[0] == reports[1],
    }


def print_table(rows):
    header = ("corpus", "files", "read MB", "cat min/med s", "incdeps min/med s", "ratio",
              "peak RSS MB", "report MB", "same report")
    lines = [header]
    for r in rows:
        lines.append((r["name"], f"{r['files']:,}", f"{r['bytes'] / 1e6:.0f}",
                      f"{r['cat_min']:.3f} / {r['cat_median']:.3f}",
                      f"{r['min']:.3f} / {r['median']:.3f}",
                      f"{r['median'] / r['cat_median']:.2f}",
                      f"{r['rss_kib'] / 1024:.0f}", f"{r['report'] / 1e6:.0f}",
                      "yes" if r["stable"] else "NO"))
    widths = [max(len(line[i]) for line in lines) for i in range(len(header))]
    for i, line in enumerate(lines):
        print("| " + " | ".join(cell.ljust(w) for cell, w in zip(line, widths)) + " |")
        if i == 0:
            print("|" + "|".join("-" * (w + 2) for w in widths) + "|")


def plot_series(rows, out_dir):
    series = [r for r in rows if r["name"].startswith("generated-")]
    if len(series) < 2:
        return
    data = os.path.join(out_dir, "growth.dat")
    with open(data, "w") as f:
        for r in series:
            f.write(f"{r['files']} {r['median']} {r['cat_median']}\n")
    png = os.path.join(out_dir, "growth.png")
    script = f"""
set terminal png size 800,500
set output '{png}'
set title 'Generated trees: median wall time against number of files'
set xlabel 'files'
set ylabel 'seconds'
set key left top
set grid
plot '{data}' using 1:2 with linespoints title 'incdeps', \\
     '{data}' using 1:3 with linespoints title 'cat'
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
    first, last = series[0], series[-1]
    print(f"\ngrowth: {last['files'] / first['files']:.0f}x the files took "
          f"{last['median'] / first['median']:.1f}x the time; plot: {png}")


def main():
    incdeps, out_dir, runs = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), int(sys.argv[3])
    # Long argument lists need room on the new process's stack.
    resource.setrlimit(resource.RLIMIT_STACK, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    rows = []
    for corpus in sys.argv[4:]:
        name, directory, list_file = (os.path.abspath(part) if i else part
                                      for i, part in enumerate(corpus.split(":")))
        rows.append(bench_corpus(incdeps, out_dir, runs, name, directory, list_file))
        print(f"{name}: done", file=sys.stderr)
    print_table(rows)
    plot_series(rows, out_dir)
    if not all(r["stable"] for r in rows):
        sys.exit("reports differ between runs")


if __name__ == "__main__":
    main()
