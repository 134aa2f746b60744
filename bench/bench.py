#!/usr/bin/env python3
"""Times incdeps against baselines that do part of its work and prints tables.

Baselines:
  cat     `cat` of the same files to /dev/null: open, read and write nothing
          that lands anywhere, through an ordinary tool.
  floor   bench/floor.cpp: open each file, read it in 256 KiB blocks, close.
          The least any program that reads the files must do. On a cold
          cache also with FLOOR_READ_AHEAD: the same after telling the kernel
          about the next names, as incdeps does.
  report  `cat` of incdeps's own report (saved once, in the page cache) to
          /dev/null: one pass of the report's bytes through a program, for
          the inputs whose report dwarfs what is read.
  floor that writes the report
          the floor with FLOOR_REPORT: it reads the files as the floor does,
          then writes incdeps's saved report to standard output in writes of
          1 MiB. The least any program that prints this report must do; on
          the sinks that users write to (/dev/null, a file on tmpfs, a pipe
          into `cat`) it runs in one series with the floor and incdeps on
          the same sink.

All programs of one measurement run alternately, RUNS times each; the tables
give the minimum and the median wall time and the ratios of the medians.
On an adversarial input a run of incdeps that takes longer than TIMEOUT
seconds (--timeout) is stopped, and the case is shown as timed out with no
further runs: the bench stays usable while some input is far slower than
it should be.
Peak resident memory comes from /usr/bin/time (%M). Every report is written
twice and must be identical; a second build of incdeps (libc++), when given,
must print the same report as the first.

Tables:
  warm        corpora read from the page cache: cat, floor, incdeps.
  cold        the page cache dropped before every run (root only).
  adversarial generated worst cases: report bytes, floor, incdeps.
  sinks       incdeps and the floor that writes the report on each sink.
  libc++      the libc++ build against the default build.
  goals       the figures incdeps is tuned towards, measured against their
              goals (full run only).

The tables are printed and written as markdown to OUT_DIR/table.md, with the
machine they ran on; the generated series is plotted to OUT_DIR/growth.png.

Usage: bench.py --incdeps PATH --floor PATH --out DIR --runs N [--timeout S]
                [--libcxx PATH] [--corpus TRIPLE]... [--cold NAME]...
                [--adversarial TRIPLE]... [--libcxx-corpus NAME]...
                [--sinks NAME]...
where TRIPLE is NAME:DIRECTORY:LISTFILE (file names in LISTFILE, one a line,
relative to DIRECTORY).
"""
import argparse
import hashlib
import os
import platform
import resource
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

DROP_CACHES = "/proc/sys/vm/drop_caches"
# The read-ahead window of the floor's second cold variant: as many names
# ahead as incdeps hints.
FLOOR_READ_AHEAD = "64"


class Corpus:
    def __init__(self, triple):
        name, directory, list_file = triple.split(":")
        self.name = name
        self.directory = os.path.abspath(directory)
        with open(list_file, encoding="utf-8", errors="surrogateescape") as f:
            self.files = [line.rstrip("\n") for line in f if line.strip()]
        self.bytes = sum(os.path.getsize(os.path.join(self.directory, n)) for n in self.files)


class TimedOut(Exception):
    pass


def run_once(argv, cwd, stdout_path="/dev/null", env=None, timeout=None):
    """Runs argv in cwd with standard output to stdout_path and the extra
    environment variables env; returns wall seconds. A failing run ends the
    benchmark. With a timeout the child runs in a process group of its own,
    which is killed (with what it started, as under /usr/bin/time) once the
    timeout has passed; then TimedOut is raised."""
    environment = dict(os.environ, **(env or {}))
    out = os.open(stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    here = os.getcwd()
    os.chdir(cwd)  # the child inherits the directory
    start = time.perf_counter()
    try:
        group = {"setpgroup": 0} if timeout else {}
        pid = os.posix_spawn(argv[0], argv, environment, file_actions=[(os.POSIX_SPAWN_DUP2, out, 1)],
                             **group)
    finally:
        os.chdir(here)
    if timeout:
        # A descriptor that becomes readable when the child ends: the wait
        # needs no polling loop, which would blur the time measured.
        ended = os.pidfd_open(pid)
        try:
            finished = select.select([ended], [], [], timeout)[0]
        finally:
            os.close(ended)
        if not finished:
            os.killpg(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            os.close(out)
            raise TimedOut
    _, status = os.waitpid(pid, 0)
    seconds = time.perf_counter() - start
    os.close(out)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed with status {status}")
    return seconds


# The sinks a report is written to: its standard output is /dev/null, a file
# (truncated before each run; on tmpfs where the machine has /dev/shm), or a
# pipe read by `cat`, which writes to /dev/null.
SINKS = ("null", "file", "pipe")


def sink_file(out_dir):
    """Where the file sink lies: on tmpfs when there is one."""
    shm = "/dev/shm"
    if os.path.isdir(shm) and os.access(shm, os.W_OK):
        return os.path.join(shm, f"incdeps-bench-{os.getpid()}.out"), "file on tmpfs"
    return os.path.join(out_dir, "sink.out"), "file"


def run_to_sink(argv, cwd, sink, env=None):
    """Runs argv in cwd with standard output to `sink` ("null", ("file",
    PATH) or "pipe"); returns wall seconds, from the start of argv to its
    end and, for a pipe, to the end of the `cat` that reads it."""
    if sink != "pipe":
        return run_once(argv, cwd, "/dev/null" if sink == "null" else sink[1], env=env)
    environment = dict(os.environ, **(env or {}))
    read_end, write_end = os.pipe()
    null = os.open("/dev/null", os.O_WRONLY)
    reader = os.posix_spawn(shutil.which("cat"), ["cat"], os.environ,
                            file_actions=[(os.POSIX_SPAWN_DUP2, read_end, 0),
                                          (os.POSIX_SPAWN_DUP2, null, 1),
                                          (os.POSIX_SPAWN_CLOSE, write_end)])
    os.close(read_end)
    os.close(null)
    here = os.getcwd()
    os.chdir(cwd)
    start = time.perf_counter()
    try:
        pid = os.posix_spawn(argv[0], argv, environment, file_actions=[(os.POSIX_SPAWN_DUP2, write_end, 1)])
    finally:
        os.chdir(here)
        os.close(write_end)
    _, status = os.waitpid(pid, 0)
    _, reader_status = os.waitpid(reader, 0)
    seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0 or os.waitstatus_to_exitcode(reader_status) != 0:
        sys.exit(f"{argv[0]} | cat failed with status {status}, {reader_status}")
    return seconds


def report_run(argv, cwd, stdout_path, timeout=None):
    """Runs argv under /usr/bin/time with its output to stdout_path; returns
    peak resident memory in KiB and (size, sha256) of the output. (A child
    started from this interpreter would count the interpreter's memory as its
    own: Linux keeps the peak from before exec.)"""
    with tempfile.NamedTemporaryFile("r") as rss:
        run_once(["/usr/bin/time", "-f", "%M", "-o", rss.name] + argv, cwd, stdout_path, timeout=timeout)
        peak = int(rss.read().split()[-1])
    digest = hashlib.sha256()
    with open(stdout_path, "rb") as f:
        for block in iter(lambda: f.read(1 << 22), b""):
            digest.update(block)
    return peak, (os.path.getsize(stdout_path), digest.hexdigest())


def timed_rounds(programs, runs, before_each=None, timeouts=None):
    """Runs each (label, argv, cwd[, env]) of programs in turn, `runs`
    rounds; returns {label: [seconds]}. timeouts maps a label to the
    timeout of each of its runs."""
    times = {program[0]: [] for program in programs}
    for _ in range(runs):
        for label, argv, cwd, *env in programs:
            if before_each:
                before_each()
            times[label].append(run_once(argv, cwd, env=env[0] if env else None,
                                         timeout=(timeouts or {}).get(label)))
    return times


def summary(times):
    return {"min": min(times), "median": statistics.median(times)}


def drop_caches():
    os.sync()
    with open(DROP_CACHES, "w") as f:
        f.write("3\n")


def cold_cache_available():
    """Whether this process can drop the page cache; says why not when not."""
    if os.geteuid() != 0:
        return "not root"
    try:
        drop_caches()
    except OSError as error:
        return f"{DROP_CACHES} is not writable: {error.strerror}"
    return None


class Bench:
    def __init__(self, args):
        self.incdeps = os.path.abspath(args.incdeps)
        self.floor = os.path.abspath(args.floor)
        self.libcxx = os.path.abspath(args.libcxx) if args.libcxx else None
        self.out = os.path.abspath(args.out)
        self.runs = args.runs
        self.timeout = args.timeout
        self.cat = shutil.which("cat")

    def reports(self, corpus, tag, keep_first=False, timeout=None):
        """Writes incdeps's report twice; returns the peak memory, the
        report's size and whether both were identical. With keep_first the
        first report stays on disk and its path is returned as well."""
        argv = [self.incdeps] + corpus.files
        paths = [os.path.join(self.out, f"report-{tag}-{i}.txt") for i in range(2)]
        try:
            peak0, report0 = report_run(argv, corpus.directory, paths[0], timeout)
            peak1, report1 = report_run(argv, corpus.directory, paths[1], timeout)
        except TimedOut:
            for path in paths:
                if os.path.exists(path):
                    os.remove(path)
            raise
        os.remove(paths[1])
        if not keep_first:
            os.remove(paths[0])
        return max(peak0, peak1), report0, report0 == report1, paths[0]

    def warm(self, corpus, with_libcxx):
        programs = [("cat", [self.cat] + corpus.files, corpus.directory),
                    ("floor", [self.floor] + corpus.files, corpus.directory),
                    ("incdeps", [self.incdeps] + corpus.files, corpus.directory)]
        if with_libcxx:
            programs.append(("libcxx", [self.libcxx] + corpus.files, corpus.directory))
        run_once(programs[1][1], corpus.directory)  # brings the files into the cache
        times = timed_rounds(programs, self.runs)
        peak, report, stable, _ = self.reports(corpus, corpus.name)
        row = {"name": corpus.name, "files": len(corpus.files), "bytes": corpus.bytes,
               "rss_kib": peak, "report_bytes": report[0], "stable": stable}
        for label, values in times.items():
            row[label] = summary(values)
        if with_libcxx:
            path = os.path.join(self.out, f"report-{corpus.name}-libcxx.txt")
            row["libcxx_rss_kib"], libcxx_report = report_run([self.libcxx] + corpus.files,
                                                              corpus.directory, path)
            os.remove(path)
            row["libcxx_same"] = libcxx_report == report
        return row

    def sinks(self, corpus):
        """incdeps, the floor and the floor that writes incdeps's saved report,
        in one series for each sink."""
        _, report, _, path = self.reports(corpus, f"{corpus.name}-sinks", keep_first=True)
        file_path, file_label = sink_file(self.out)
        row = {"name": corpus.name, "file_label": file_label, "report_bytes": report[0]}
        programs = [("floor", [self.floor] + corpus.files, None),
                    ("floor_report", [self.floor] + corpus.files, {"FLOOR_REPORT": path}),
                    ("incdeps", [self.incdeps] + corpus.files, None)]
        try:
            for sink in SINKS:
                target = ("file", file_path) if sink == "file" else sink
                times = {label: [] for label, _, _ in programs}
                for _ in range(self.runs):
                    for label, argv, env in programs:
                        times[label].append(run_to_sink(argv, corpus.directory, target, env))
                row[sink] = {label: summary(values) for label, values in times.items()}
        finally:
            os.remove(path)
            if os.path.exists(file_path):
                os.remove(file_path)
        return row

    def cold(self, corpus):
        programs = [("cat", [self.cat] + corpus.files, corpus.directory),
                    ("floor", [self.floor] + corpus.files, corpus.directory),
                    ("floor_ahead", [self.floor] + corpus.files, corpus.directory,
                     {"FLOOR_READ_AHEAD": FLOOR_READ_AHEAD}),
                    ("incdeps", [self.incdeps] + corpus.files, corpus.directory)]
        times = timed_rounds(programs, self.runs, before_each=drop_caches)
        row = {"name": corpus.name, "files": len(corpus.files), "bytes": corpus.bytes}
        for label, values in times.items():
            row[label] = summary(values)
        return row

    def adversarial(self, corpus):
        run_once([self.floor] + corpus.files, corpus.directory)  # into the cache
        row = {"name": corpus.name, "files": len(corpus.files), "bytes": corpus.bytes}
        try:
            peak, report, stable, path = self.reports(corpus, corpus.name, keep_first=True,
                                                      timeout=self.timeout)
        except TimedOut:
            print(f"{corpus.name}: incdeps took more than {self.timeout:g} s; no further runs",
                  file=sys.stderr, flush=True)
            row.update(timed_out=self.timeout, stable=True)
            return row
        row.update(rss_kib=peak, report_bytes=report[0], stable=stable)
        programs = [("report", [self.cat, path], self.out),
                    ("floor", [self.floor] + corpus.files, corpus.directory),
                    ("incdeps", [self.incdeps] + corpus.files, corpus.directory)]
        try:
            times = timed_rounds(programs, self.runs, timeouts={"incdeps": self.timeout})
        except TimedOut:
            print(f"{corpus.name}: incdeps took more than {self.timeout:g} s; no further runs",
                  file=sys.stderr, flush=True)
            row["timed_out"] = self.timeout
            return row
        finally:
            os.remove(path)
        for label, values in times.items():
            row[label] = summary(values)
        return row


def min_med(s):
    return f"{s['min']:.3f} / {s['median']:.3f}"


def ratio(a, b):
    return f"{a['median'] / b['median']:.2f}"


def mb(n):
    return f"{n / 1e6:,.0f}" if n >= 1e6 else f"{n / 1e6:.2f}"


def table(header, lines):
    """A markdown table with aligned columns (numbers to the right)."""
    lines = [header] + lines
    widths = [max(len(line[i]) for line in lines) for i in range(len(header))]
    numeric = [all(line[i][:1].isdigit() or line[i] == "–" for line in lines[1:])
               for i in range(len(header))]
    text = []
    for i, line in enumerate(lines):
        cells = [c.rjust(w) if numeric[j] and i else c.ljust(w)
                 for j, (c, w) in enumerate(zip(line, widths))]
        text.append("| " + " | ".join(cells) + " |")
        if i == 0:
            text.append("|" + "|".join("-" * (w + 1) + (":" if numeric[j] else "-")
                                       for j, w in enumerate(widths)) + "|")
    return "\n".join(text)


def warm_table(rows):
    header = ("corpus", "files", "read MB", "cat min/med s", "floor min/med s",
              "incdeps min/med s", "÷ cat", "÷ floor", "peak RSS MB", "report MB", "same report")
    return table(header, [(r["name"], f"{r['files']:,}", mb(r["bytes"]), min_med(r["cat"]),
                           min_med(r["floor"]), min_med(r["incdeps"]),
                           ratio(r["incdeps"], r["cat"]), ratio(r["incdeps"], r["floor"]),
                           f"{r['rss_kib'] / 1024:,.0f}", mb(r["report_bytes"]),
                           "yes" if r["stable"] else "NO") for r in rows])


def cold_table(rows):
    header = ("corpus", "files", "read MB", "cat min/med s", "floor min/med s",
              f"floor, read-ahead {FLOOR_READ_AHEAD}, min/med s", "incdeps min/med s", "÷ cat",
              "÷ floor", "÷ floor with read-ahead")
    return table(header, [(r["name"], f"{r['files']:,}", mb(r["bytes"]), min_med(r["cat"]),
                           min_med(r["floor"]), min_med(r["floor_ahead"]), min_med(r["incdeps"]),
                           ratio(r["incdeps"], r["cat"]), ratio(r["incdeps"], r["floor"]),
                           ratio(r["incdeps"], r["floor_ahead"]))
                          for r in rows])


def adversarial_table(rows):
    header = ("case", "files", "read MB", "report MB", "report to null min/med s",
              "floor min/med s", "incdeps min/med s", "÷ report", "÷ floor",
              "÷ (report + floor)", "peak RSS MB", "same report")
    lines = []
    for r in rows:
        if "timed_out" in r:
            lines.append((r["name"], f"{r['files']:,}", mb(r["bytes"]), "–", "–", "–",
                          f"timed out (> {r['timed_out']:g} s)", "–", "–", "–", "–", "–"))
            continue
        both = {"median": r["report"]["median"] + r["floor"]["median"]}
        lines.append((r["name"], f"{r['files']:,}", mb(r["bytes"]), mb(r["report_bytes"]),
                      min_med(r["report"]), min_med(r["floor"]), min_med(r["incdeps"]),
                      ratio(r["incdeps"], r["report"]), ratio(r["incdeps"], r["floor"]),
                      ratio(r["incdeps"], both), f"{r['rss_kib'] / 1024:,.0f}",
                      "yes" if r["stable"] else "NO"))
    return table(header, lines)


def sinks_table(rows):
    header = ("corpus", "sink", "floor min/med s", "floor that writes the report min/med s",
              "incdeps min/med s", "÷ floor", "÷ floor that writes the report")
    lines = []
    for r in rows:
        for sink in SINKS:
            t = r[sink]
            label = {"null": "/dev/null", "file": r["file_label"], "pipe": "pipe into `cat`"}[sink]
            lines.append((r["name"], label, min_med(t["floor"]), min_med(t["floor_report"]),
                          min_med(t["incdeps"]), ratio(t["incdeps"], t["floor"]),
                          ratio(t["incdeps"], t["floor_report"])))
    return table(header, lines)


def libcxx_table(rows):
    header = ("corpus", "g++ build min/med s", "libc++ build min/med s", "libc++ ÷ g++",
              "libc++ peak RSS MB", "same report as g++")
    return table(header, [(r["name"], min_med(r["incdeps"]), min_med(r["libcxx"]),
                           ratio(r["libcxx"], r["incdeps"]), f"{r['libcxx_rss_kib'] / 1024:,.0f}",
                           "yes" if r["libcxx_same"] else "NO") for r in rows])


def goals_table(warm_rows, cold_rows, adversarial_rows, sink_rows):
    """The figures the program is being tuned towards, for the corpora and
    cases of the full run (none of them for --quick): measured, goal, met."""
    rows = {}
    for kind, group in (("warm", warm_rows), ("cold", cold_rows), ("adversarial", adversarial_rows),
                        ("sinks", sink_rows)):
        rows.update({(kind, r["name"]): r for r in group})

    lines = []

    def goal(case, value, limit, text, measured=None):
        if value is None:
            return
        lines.append((case, measured or f"{value:.2f}×", text, "yes" if value <= limit else "no"))

    def timed_out(case, r, text):
        """A goal row for a case that timed out: not met, by at least so much."""
        lines.append((case, f"timed out (> {r['timed_out']:g} s)", text, "no"))

    def over(case, kind, name, a, b, limit, text):
        r = rows.get((kind, name))
        if r and "timed_out" in r:
            timed_out(case, r, text)
        elif r:
            goal(case, r[a]["median"] / r[b]["median"], limit, text)

    # On each sink, in the series that ran incdeps and both floors on it.
    for name, null_limit in (("linux-6.1", 1.6), ("boost-1.81", 1.75)):
        r = rows.get(("sinks", name))
        if not r:
            continue
        t = r["null"]
        goal(f"{name}, warm, to /dev/null, ÷ floor", t["incdeps"]["median"] / t["floor"]["median"],
             null_limit, f"≤ {null_limit}×")
        for sink, label in (("file", r["file_label"]), ("pipe", "pipe into `cat`")):
            t = r[sink]
            goal(f"{name}, warm, to a {label}, ÷ floor that writes the report",
                 t["incdeps"]["median"] / t["floor_report"]["median"], 1.3, "≤ 1.3×")
    for name, limit in (("linux-6.1", 30), ("boost-1.81", 20)):
        r = rows.get(("warm", name))
        if r and "rss_kib" in r:
            peak = r["rss_kib"] / 1024
            goal(f"{name}, peak RSS", peak / limit, 1.0, f"≤ {limit} MB", f"{peak:,.1f} MB")
    over("linux-6.1, cold, ÷ cold floor with read-ahead", "cold", "linux-6.1", "incdeps", "floor_ahead",
         1.1, "≤ 1.1×")
    over("linux-6.1, cold, ÷ cold cat", "cold", "linux-6.1", "incdeps", "cat", 0.4, "≤ 0.4×")
    over("linux-6.1, warm, ÷ cat", "warm", "linux-6.1", "incdeps", "cat", 0.96, "≤ 0.96×")
    chain = rows.get(("adversarial", "chain-20000"))
    if chain and "timed_out" in chain:
        timed_out("chain-20000, ÷ report to null; peak RSS", chain, "≤ 4×; ≤ 1,050 MB")
        chain = None
    elif chain:
        ratio_ = chain["incdeps"]["median"] / chain["report"]["median"]
        peak = chain["rss_kib"] / 1024
        goal("chain-20000, ÷ report to null; peak RSS", max(ratio_ / 4, peak / 1050), 1.0,
             "≤ 4×; ≤ 1,050 MB", f"{ratio_:.2f}×; {peak:,.0f} MB")
    reversed_ = rows.get(("adversarial", "chain-reversed-20000"))
    if reversed_ and "timed_out" not in reversed_:
        ratio_ = reversed_["incdeps"]["median"] / reversed_["report"]["median"]
        peak = reversed_["rss_kib"] / 1024
        if chain:
            # Peak memory against the same files named the other way round.
            peaks = reversed_["rss_kib"] / chain["rss_kib"]
            goal("chain-reversed-20000, ÷ report to null; peak RSS ÷ chain-20000's",
                 max(ratio_ / 1.5, peaks / 2), 1.0, "≤ 1.5×; ≤ 2×",
                 f"{ratio_:.2f}×; {peak:,.0f} MB, {peaks:.2f}×")
        else:
            goal("chain-reversed-20000, ÷ report to null", ratio_, 3.0, "≤ 3×")
    elif reversed_:
        timed_out("chain-reversed-20000, ÷ report to null", reversed_, "≤ 3×")
    lines_case = rows.get(("adversarial", "lines-2000000"))
    if lines_case and "timed_out" in lines_case:
        timed_out("lines-2000000, median; peak RSS", lines_case, "≤ 0.3 s; ≤ 160 MB")
    elif lines_case:
        seconds, peak = lines_case["incdeps"]["median"], lines_case["rss_kib"] / 1024
        goal("lines-2000000, median; peak RSS", max(seconds / 0.3, peak / 160), 1.0,
             "≤ 0.3 s; ≤ 160 MB", f"{seconds:.3f} s; {peak:,.0f} MB")
    over("fan-2000, ÷ floor", "adversarial", "fan-2000", "incdeps", "floor", 5.0, "≤ 5×")
    over("fan-reversed-2000, ÷ floor", "adversarial", "fan-reversed-2000", "incdeps", "floor",
         5.0, "≤ 5×")
    # Crafted names beside plain ones of the same count and size.
    for crafted, twin in (("flood-160000", "plain-160000"), ("long-flood-3040", "long-plain-3040")):
        flood, plain = rows.get(("adversarial", crafted)), rows.get(("adversarial", twin))
        if flood and plain and "timed_out" not in plain:
            case = f"{crafted} ÷ {twin}"
            if "timed_out" in flood:
                # At least the timeout over the twin's median: the goal is not met.
                bound = flood["timed_out"] / plain["incdeps"]["median"]
                goal(case, bound, 1.5, "≤ 1.5×", f"> {bound:,.0f}× (timed out)")
            else:
                goal(case, flood["incdeps"]["median"] / plain["incdeps"]["median"], 1.5, "≤ 1.5×")
    if not lines:
        return None
    return table(("case", "measured", "goal", "met"), lines)


def first_line(argv):
    try:
        return subprocess.run(argv, capture_output=True, text=True).stdout.splitlines()[0]
    except (OSError, IndexError):
        return "?"


def read_text(path):
    try:
        with open(path) as f:
            return f.read().strip()
    except OSError:
        return None


def disk(directory):
    """The block device holding directory, as far as /sys tells: its name,
    whether it is a virtio disk, and whether it says it is rotational."""
    status = os.stat(directory)
    device = f"/sys/dev/block/{os.major(status.st_dev)}:{os.minor(status.st_dev)}"
    if not os.path.exists(device):
        return "disk unknown"
    device = os.path.realpath(device)
    if os.path.exists(os.path.join(device, "partition")):
        device = os.path.dirname(device)
    name = os.path.basename(device)
    model = read_text(os.path.join(device, "device", "model"))
    if not model and read_text(os.path.join(device, "device", "vendor")) == "0x1af4":
        model = "virtio block device"
    rotational = read_text(os.path.join(device, "queue", "rotational"))
    kind = {"0": "reports non-rotational", "1": "reports rotational"}.get(rotational, "")
    return f"disk {name} ({', '.join(part for part in (model, kind) if part)})"


def machine(libcxx, directory):
    cpu, virtual = "?", False
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name") and cpu == "?":
                cpu = line.split(":", 1)[1].strip()
            if line.startswith("flags") and " hypervisor" in line:
                virtual = True
    with open("/proc/meminfo") as f:
        memory = int(f.readline().split()[1]) / (1 << 20)
    try:
        with open("/etc/debian_version") as f:
            debian = "Debian " + f.read().strip()
    except OSError:
        debian = platform.platform()
    compilers = first_line(["g++", "--version"])
    if libcxx:
        compilers += "; " + first_line(["clang++", "--version"]) + " with libc++"
    revision = first_line(["git", "describe", "--always", "--dirty"])
    return (f"{cpu}{' virtual machine' if virtual else ''}, {os.cpu_count()} CPUs "
            f"(nproc {first_line(['nproc'])}), {memory:.0f} GiB RAM, {disk(directory)}; "
            f"{debian}, Linux {platform.release()}; {compilers}; incdeps at {revision}")


def plot_series(rows, out_dir):
    series = [r for r in rows if r["name"].startswith("generated-")]
    if len(series) < 2:
        return None
    data = os.path.join(out_dir, "growth.dat")
    with open(data, "w") as f:
        for r in series:
            f.write(f"{r['files']} {r['incdeps']['median']} {r['cat']['median']} "
                    f"{r['floor']['median']}\n")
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
     '{data}' using 1:3 with linespoints title 'cat', \\
     '{data}' using 1:4 with linespoints title 'floor'
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
    first, last = series[0], series[-1]
    return (f"Generated series: {last['files'] / first['files']:.0f}x the files took "
            f"{last['incdeps']['median'] / first['incdeps']['median']:.1f}x the time "
            "(incdeps, cat and the floor against the number of files: growth.png).")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--incdeps", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--libcxx", help="a libc++ build of incdeps")
    parser.add_argument("--out", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--timeout", type=float, default=None,
                        help="seconds after which a run of incdeps on an adversarial input is stopped")
    parser.add_argument("--corpus", action="append", default=[])
    parser.add_argument("--cold", action="append", default=[], help="corpus to also run cold")
    parser.add_argument("--libcxx-corpus", action="append", default=[],
                        help="corpus to also time the libc++ build on")
    parser.add_argument("--adversarial", action="append", default=[])
    parser.add_argument("--sinks", action="append", default=[],
                        help="corpus to also time on each sink against the floor that writes the report")
    args = parser.parse_args()
    # Long argument lists need room on the new process's stack.
    resource.setrlimit(resource.RLIMIT_STACK, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    bench = Bench(args)
    corpora = {}
    started = time.perf_counter()

    def progress(name):
        print(f"{name}: done ({time.perf_counter() - started:.0f} s)", file=sys.stderr, flush=True)

    warm_rows, libcxx_rows = [], []
    for triple in args.corpus:
        corpus = Corpus(triple)
        corpora[corpus.name] = corpus
        with_libcxx = bench.libcxx is not None and corpus.name in args.libcxx_corpus
        row = bench.warm(corpus, with_libcxx)
        warm_rows.append(row)
        if with_libcxx:
            libcxx_rows.append(row)
        progress(corpus.name)

    sink_rows = []
    for name in args.sinks:
        sink_rows.append(bench.sinks(corpora[name]))
        progress(f"{name} (sinks)")

    adversarial_rows = []
    for triple in args.adversarial:
        corpus = Corpus(triple)
        adversarial_rows.append(bench.adversarial(corpus))
        progress(corpus.name)

    cold_rows, cold_note = [], None
    if args.cold:
        cold_note = cold_cache_available()
        if cold_note:
            cold_note = f"Cold-cache runs skipped: {cold_note}."
            print(cold_note, file=sys.stderr)
        else:
            for name in args.cold:
                row = bench.cold(corpora[name])
                cold_rows.append(row)
                warm = next(r for r in warm_rows if r["name"] == name)
                if row["cat"]["median"] < 1.5 * warm["cat"]["median"]:
                    row["suspect"] = True
                progress(f"{name} (cold)")

    sections = [f"Machine: {machine(bench.libcxx is not None and libcxx_rows, bench.out)}.",
                f"Wall times over {args.runs} alternating runs; ratios are of the medians."]
    if warm_rows:
        sections.append("Warm page cache: incdeps against `cat` of the same files to /dev/null "
                        "and against the floor (open, read in 256 KiB blocks, close).\n\n"
                        + warm_table(warm_rows))
    if cold_rows:
        text = ("Cold page cache (dropped before every run):\n\n" + cold_table(cold_rows))
        if any(r.get("suspect") for r in cold_rows):
            text += ("\n\nWARNING: cold `cat` took less than 1.5x the warm `cat`; "
                     "the cache drop may not have taken effect.")
        sections.append(text)
    elif cold_note:
        sections.append(cold_note)
    if adversarial_rows:
        sections.append("Adversarial inputs: incdeps against `cat` of its saved report to "
                        "/dev/null and against the floor.\n\n" + adversarial_table(adversarial_rows))
    if sink_rows:
        sections.append("Sinks: incdeps, the floor and the floor that writes incdeps's saved report "
                        "(reads the files as the floor does, then writes the report in writes of "
                        "1 MiB), in one series on each sink, warm cache.\n\n" + sinks_table(sink_rows))
    if libcxx_rows:
        sections.append("libc++ build (clang++ -stdlib=libc++) against the default g++ build, "
                        "warm cache:\n\n" + libcxx_table(libcxx_rows))
    elif args.libcxx_corpus:
        sections.append("libc++ build: not run (no release-libcxx build; see the messages of bench/run).")
    goals = goals_table(warm_rows, cold_rows, adversarial_rows, sink_rows)
    if goals:
        sections.append("Goals (medians):\n\n" + goals)
    growth = plot_series(warm_rows, bench.out)
    if growth:
        sections.append(growth)
    timed_out = [r["name"] for r in adversarial_rows if "timed_out" in r]
    if timed_out:
        sections.append(f"Timed out (a run of incdeps took more than {args.timeout:g} s; "
                        f"no further runs, no report compared): {', '.join(timed_out)}.")
    all_rows = warm_rows + adversarial_rows
    stable = all(r["stable"] for r in all_rows) and all(r["libcxx_same"] for r in libcxx_rows)
    sections.append("Every report was identical from run to run"
                    + (" and between the two builds." if libcxx_rows else ".")
                    if stable else "REPORTS DIFFER between runs or builds.")
    sections.append(f"Whole benchmark: {time.perf_counter() - started:.0f} s.")
    text = "\n\n".join(sections) + "\n"
    with open(os.path.join(bench.out, "table.md"), "w") as f:
        f.write(text)
    print(text)
    print(f"(written to {os.path.relpath(os.path.join(bench.out, 'table.md'))}"
          + (f"; plot: {os.path.relpath(os.path.join(bench.out, 'growth.png'))})" if growth else ")"))
    if not stable:
        sys.exit("reports differ")


if __name__ == "__main__":
    main()
