#!/usr/bin/env python3
"""Times incdeps-tree on whole trees against incdeps reading the tree's view.

For each tree, the view is made once with incdeps-view (its time is that
one run, given for scale: the recipe a user runs is the view, then incdeps
in it) and kept for later runs, unless the tree, its -I directories or
incdeps-view have changed since.
Then, warm and alternating, RUNS times each, with standard output to
/dev/null:
  incdeps-tree  `incdeps-tree [-I DIR]... -- TREE`
  incdeps       `cd VIEW && incdeps NAMES...`, the names the view printed
The table gives the minimum and median wall time of each and the ratio of
the medians, their peak resident memory (/usr/bin/time's %M, a run of its
own), and whether the two reports are the same bytes. Where the names do not
fit in one command line (E2BIG, whatever the stack limit), incdeps is not
run and only incdeps-tree is timed. A run of incdeps-tree that exits with
a status other than 0 or 1 is shown as failed, with its first message; a
tree whose directory is absent is left out with a message. incdeps and
incdeps-view must succeed (status 0 or 1 for the view).

Pin the whole benchmark to one core for steadier figures
(`taskset -c 3 bash bench/run --tree`).

Usage: tree.py --incdeps PATH --view PATH --incdeps-tree PATH --out DIR --runs N
               [--tree NAME:DIRECTORY[:DIR,DIR...]]...
where each DIR after the tree's directory is given as -I, in that order, to
both incdeps-view and incdeps-tree. Writes the table to standard output and
to OUT_DIR/tree-table.md; the views stay under OUT_DIR/views/ for later runs.
"""
import argparse
import errno
import hashlib
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

from bench import machine, mb, min_med, ratio, summary, table


class Failed(Exception):
    """A run that did not succeed: its exit status and first message."""

    def __init__(self, status, message):
        super().__init__(message)
        self.status = status
        self.message = message


class Tree:
    def __init__(self, described):
        name, directory, *rest = described.split(":")
        self.name = name
        self.directory = os.path.abspath(directory)
        self.includes = [os.path.abspath(d) for d in rest[0].split(",")] if rest and rest[0] else []

    def include_args(self):
        return [arg for d in self.includes for arg in ("-I", d)]


def spawn(argv, cwd, stdout="/dev/null", stderr="/dev/null"):
    """Runs argv in cwd with its output and messages to the files given;
    returns (wall seconds, exit status). Raises OSError when argv cannot be
    started (E2BIG: the arguments do not fit)."""
    out = os.open(stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    err = os.open(stderr, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    here = os.getcwd()
    os.chdir(cwd)  # the child inherits the directory
    try:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, out, 1), (os.POSIX_SPAWN_DUP2, err, 2)])
        _, status = os.waitpid(pid, 0)
        seconds = time.perf_counter() - start
    finally:
        os.chdir(here)
        os.close(out)
        os.close(err)
    return seconds, os.waitstatus_to_exitcode(status)


def first_message(path):
    with open(path, "rb") as f:
        line = f.readline().decode("utf-8", "replace").strip()
    return line or "no message"


def checked(argv, cwd, ok=(0, 1), stdout="/dev/null"):
    """spawn, with the messages kept; raises Failed unless the status is in ok."""
    with tempfile.NamedTemporaryFile() as messages:
        seconds, status = spawn(argv, cwd, stdout, messages.name)
        if status not in ok:
            raise Failed(status, first_message(messages.name))
    return seconds


def peak_and_digest(argv, cwd, ok):
    """Runs argv under /usr/bin/time; returns its peak resident memory in
    KiB and (size, sha256) of its standard output, read through a pipe so
    that no report of a gigabyte lands on the disk. Raises Failed as
    checked does, and OSError (E2BIG) as spawn does."""
    with tempfile.NamedTemporaryFile("r") as rss, tempfile.NamedTemporaryFile() as messages:
        # The report's run is not under /usr/bin/time, which would tell an
        # exec that failed (E2BIG) only by a message: here it raises.
        run = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=messages)
        digest, size = hashlib.sha256(), 0
        for block in iter(lambda: run.stdout.read(1 << 22), b""):
            digest.update(block)
            size += len(block)
        status = run.wait()
        if status not in ok:
            raise Failed(status, first_message(messages.name))
        timed = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss.name] + argv, cwd=cwd,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if timed.returncode not in ok:
            raise Failed(timed.returncode, "under /usr/bin/time")
        return int(rss.read().split()[-1]), (size, digest.hexdigest())


def view_key(view_program, tree):
    """What a view is made from: the view program's bytes, the tree and its
    -I directories; a view made from anything else is made again."""
    with open(view_program, "rb") as f:
        program = hashlib.sha256(f.read()).hexdigest()
    return " ".join([program, tree.directory] + tree.includes)


def make_view(view_program, tree, views):
    """The view of tree under views/NAME, made unless an earlier run made it
    from the same program and tree: returns its path, the names it printed,
    the seconds it took to make and the view's exit status."""
    view = os.path.join(views, tree.name)
    names_path, record = view + ".names", view + ".made"
    key = view_key(view_program, tree)
    made = None
    if os.path.exists(names_path) and os.path.exists(record):
        with open(record) as f:
            made = f.read().splitlines()
    if not made or made[0] != key:
        for path in (view, names_path, record):
            if os.path.isdir(path):
                shutil.rmtree(path)
            elif os.path.exists(path):
                os.remove(path)
        messages = view + ".messages"
        seconds, status = spawn([view_program] + tree.include_args() + ["--", view, tree.directory],
                                views, names_path, messages)
        if status not in (0, 1):
            sys.exit(f"tree.py: incdeps-view failed on {tree.name} with status {status}: "
                     f"{first_message(messages)}")
        made = [key, f"{status} {seconds:.3f}"]
        with open(record, "w") as f:
            f.write("\n".join(made) + "\n")
    status, seconds = made[1].split()
    with open(names_path, "rb") as f:
        names = [n for n in f.read().split(b"\0") if n]
    return view, names, float(seconds), int(status)


def measure(tree, args, views):
    """The row of one tree: the view's figures, then both programs' peak
    memory and reports, then their alternating timed runs."""
    view, names, view_seconds, view_status = make_view(args.view, tree, views)
    row = {"name": tree.name, "files": len(names), "names_bytes": sum(len(n) + 1 for n in names),
           "view_s": view_seconds, "view_status": view_status}
    plain = [args.incdeps.encode()] + names
    whole = [args.incdeps_tree] + tree.include_args() + ["--", tree.directory]
    programs = {}
    try:
        row["incdeps_rss"], incdeps_report = peak_and_digest(plain, view, (0,))
        programs["incdeps"] = (plain, view)
    except OSError as error:
        if error.errno != errno.E2BIG:
            raise
        row["incdeps_skipped"] = "names too long for one command line"
        incdeps_report = None
    except Failed as failure:
        sys.exit(f"tree.py: incdeps failed in the view of {tree.name} with status {failure.status}: "
                 f"{failure.message}")
    try:
        row["tree_rss"], tree_report = peak_and_digest(whole, views, (0, 1))
        programs["incdeps_tree"] = (whole, views)
        if incdeps_report:
            row["same"] = tree_report == incdeps_report
        row["report_bytes"] = tree_report[0]
    except Failed as failure:
        row["tree_failed"] = f"failed (status {failure.status}: {failure.message})"
    if incdeps_report:
        row["report_bytes"] = incdeps_report[0]
    times = {label: [] for label in programs}
    for _ in range(args.runs):
        for label, (argv, cwd) in programs.items():
            try:
                times[label].append(checked(argv, cwd, (0, 1) if label == "incdeps_tree" else (0,)))
            except Failed as failure:
                sys.exit(f"tree.py: {label.replace('_', '-')} failed on {tree.name} in a timed run "
                         f"with status {failure.status}: {failure.message}")
    for label, values in times.items():
        row[label] = summary(values)
    return row


def tree_table(rows):
    header = ("tree", "files", "names MB", "view made in s", "view status", "incdeps in the view min/med s",
              "incdeps-tree min/med s", "÷ incdeps", "÷ (view + incdeps)", "incdeps peak RSS MB",
              "incdeps-tree peak RSS MB", "report MB", "same report")
    lines = []
    for r in rows:
        incdeps = min_med(r["incdeps"]) if "incdeps" in r else r.get("incdeps_skipped", "–")
        whole = min_med(r["incdeps_tree"]) if "incdeps_tree" in r else r["tree_failed"]
        both = "incdeps" in r and "incdeps_tree" in r
        recipe = {"median": r["view_s"] + r["incdeps"]["median"]} if "incdeps" in r else None
        lines.append((r["name"], f"{r['files']:,}", mb(r["names_bytes"]), f"{r['view_s']:.2f}",
                      str(r["view_status"]), incdeps, whole,
                      ratio(r["incdeps_tree"], r["incdeps"]) if both else "–",
                      ratio(r["incdeps_tree"], recipe) if both else "–",
                      f"{r['incdeps_rss'] / 1024:,.0f}" if "incdeps_rss" in r else "–",
                      f"{r['tree_rss'] / 1024:,.0f}" if "tree_rss" in r else "–",
                      mb(r["report_bytes"]) if "report_bytes" in r else "–",
                      ("yes" if r["same"] else "NO") if "same" in r else "–"))
    return table(header, lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--incdeps", required=True)
    parser.add_argument("--view", required=True, help="tools/incdeps-view")
    parser.add_argument("--incdeps-tree", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--tree", action="append", default=[])
    args = parser.parse_args()
    args.incdeps, args.view = os.path.abspath(args.incdeps), os.path.abspath(args.view)
    args.incdeps_tree = os.path.abspath(args.incdeps_tree)
    out = os.path.abspath(args.out)
    if not os.access(args.incdeps_tree, os.X_OK):
        print(f"tree.py: no incdeps-tree at {args.incdeps_tree}: whole-tree table skipped", file=sys.stderr)
        return
    # Long argument lists need room on the new process's stack.
    resource.setrlimit(resource.RLIMIT_STACK, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    views = os.path.join(out, "views")
    os.makedirs(views, exist_ok=True)
    started = time.perf_counter()
    rows = []
    for described in args.tree:
        tree = Tree(described)
        if not os.path.isdir(tree.directory):
            print(f"tree.py: {tree.name}: no tree at {tree.directory}: left out", file=sys.stderr)
            continue
        rows.append(measure(tree, args, views))
        print(f"{tree.name}: done ({time.perf_counter() - started:.0f} s)", file=sys.stderr, flush=True)
    if not rows:
        print("tree.py: no tree to time", file=sys.stderr)
        return
    text = (f"Machine: {machine(False, out)}.\n\n"
            f"Whole trees, warm: incdeps-tree against incdeps in the tree's view, {args.runs} alternating "
            "runs each, standard output to /dev/null; the view made once (one run, for scale); "
            "ratios are of the medians.\n\n" + tree_table(rows) + "\n\n"
            f"Whole-tree table: {time.perf_counter() - started:.0f} s.\n")
    with open(os.path.join(out, "tree-table.md"), "w") as f:
        f.write(text)
    print(text)
    if any(r.get("same") is False for r in rows):
        sys.exit("tree.py: incdeps-tree's report differs from incdeps's in the view")


if __name__ == "__main__":
    main()
