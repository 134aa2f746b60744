#!/usr/bin/env python3
# incdeps-view on trees made at run time: the directives it takes are the
# ones incdeps takes, piece by piece, and no renamed name moves another
# directive; hostile trees (deep, links that reach one directory by many
# paths, paths longer than the system allows) and failing outputs end in one
# line and a documented status; an include whose file depends on the source
# compiled is said, and compare-with-gcc counts it as a wrong-file include.
# compare-with-gcc also runs on records, reports and compile databases
# written by hand, with a system directory of its own (-nostdinc).
#
# Run by CTest: view_tool_test.py --incdeps BINARY --view TOOL --work DIR.
# Every program is started with an environment of its own (PATH and
# LC_ALL=C only).
import importlib.machinery
import importlib.util
import json
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

INCDEPS = None
VIEW = None
WORK = None


def environment():
    return {"PATH": os.path.dirname(sys.executable) + ":/usr/bin:/bin", "LC_ALL": "C"}


def run(args, cwd, **options):
    return subprocess.run(args, cwd=cwd, env=environment(), stdin=subprocess.DEVNULL,
                          stdout=options.pop("stdout", subprocess.PIPE), stderr=subprocess.PIPE, **options)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as handle:
        handle.write(data)


def read(path):
    with open(path, "rb") as handle:
        return handle.read()


def make_deep(top, name, depth):
    """depth directories, each called name, one in the other below top,
    made one step at a time (the path may be longer than the system
    allows); returns their path below top."""
    os.makedirs(top, exist_ok=True)
    descriptor = os.open(top, os.O_RDONLY)
    for _ in range(depth):
        os.mkdir(name, dir_fd=descriptor)
        inner = os.open(name, os.O_RDONLY, dir_fd=descriptor)
        os.close(descriptor)
        descriptor = inner
    os.close(descriptor)
    return b"/".join([name] * depth)


def fields(data):
    """The NUL-ended fields of a record file."""
    assert data.endswith(b"\0")
    return data[:-1].split(b"\0")


class Scratch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(dir=WORK)
        # rm walks trees deeper than shutil.rmtree can.
        self.addCleanup(subprocess.run, ["rm", "-rf", self.dir], env=environment(), check=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def view(self, *args, cwd=None, **options):
        # No system directory unless one is named: what the host's
        # compiler has may not change the answers.
        named = any(arg.startswith(b"--system") or arg == b"--no-system" for arg in args)
        return run([VIEW] + ([] if named else [b"--no-system"]) + list(args), cwd or self.dir, **options)

    def report(self, view, names):
        result = run([INCDEPS] + names, view)
        self.assertEqual(result.returncode, 0, result.stdout)
        return result.stdout


# What incdeps itself reads in the tree where the view reads "# include"
# lines as includes.
IN_THE_TREE = {
    "a blank after #": [],
    "blanks, then tabs, after #": [],
    "a blank after # in a piece that the line goes on after": [b"g.h"],
}

# The cases live in a directory with a long name, so that each renamed name
# grows by 21 bytes; h.h and g.h are beside them.
CASES = b"a_directory_of_cases"
PAD = b" " * (4094 - 14 - 15)
DIRECTIVE_CASES = [
    ("a quoted name", b'#include "h.h"\n', [b"h.h"]),
    ("CR LF line ends", b'#include "h.h"\r\n#include <g.h>\r\n', [b"h.h", b"g.h"]),
    ("a blank after #", b'# include "h.h"\n', [b"h.h"]),
    ("blanks, then tabs, after #", b' # \t\tinclude <g.h>\n#\t include "h.h"\n', [b"g.h"]),
    ("a blank after # in a piece that the line goes on after",
     b'# include "h.h"' + b"x" * (4094 - 15) + b'#include "g.h"\n', [b"h.h", b"g.h"]),
    ("a tab, then a blank", b'\t #include "h.h"\n', []),
    ("blanks, then tabs, on both sides", b'  \t#include \t"h.h"\n', [b"h.h"]),
    ("0x1A ends the file", b'#include "h.h"\n\x1a#include <g.h>\n', [b"h.h"]),
    ("a NUL hides the rest of its piece", b'#include "h\0.h"\n#include <g.h>\0 rest\n', [b"g.h"]),
    ("the second piece of a long line", b"x" * 4094 + b'#include "h.h"\n', [b"h.h"]),
    ("inside the first piece", b"x" * 4093 + b'#include "h.h"\n', []),
    ("CR LF at the end of a piece", b"x" * 4093 + b'\r\n#include "h.h"\n', [b"h.h"]),
    ("a lone CR", b'x\r#include "h.h"\n', []),
    ("a renamed directive, then a piece that stays", b'#include "h.h"' + b"x" * 4080 + b"#include <stdio.h>\n",
     [b"h.h", b"stdio.h"]),
    ("two renamed directives in one line", b'#include "h.h"' + b"x" * 4080 + b"#include <g.h>\n",
     [b"h.h", b"g.h"]),
    # Renamed, the first piece would run 21 bytes into the next and make
    # " #include" there a piece of its own.
    ("a renamed directive that fills its piece", b'#include "h.h"' + PAD + b' #include "g.h"\n', [b"h.h"]),
    ("delimiters that do not match", b'#include "a>b.h"\n#include <a"b.h>\n', []),
    ("an empty name", b'#include ""\n', [b""]),
    ("no line feed at the end", b'#include "h.h"', [b"h.h"]),
    ("a name the tree does not have", b"#include <stdio.h>\n", [b"stdio.h"]),
    ("across the end of the first block", (b"x" * 99 + b"\n") * 10485 + b"x" * 69 + b'\n#include "h.h"\n',
     [b"h.h"]),
    ("a piece start past the first block", b"x" * (4094 * 300) + b'#include "h.h"\n', [b"h.h"]),
    ("not a piece start past the first block", b"x" * (4094 * 300 + 1) + b'#include "h.h"\n', []),
]


class DirectivesAreIncdepsOwn(Scratch):
    def test_each_piece_is_read_as_incdeps_reads_it(self):
        tree = self.path(b"tree")
        write(os.path.join(tree, CASES, b"h.h"), b"")
        write(os.path.join(tree, CASES, b"g.h"), b"")
        for number, (_, content, _) in enumerate(DIRECTIVE_CASES):
            write(os.path.join(tree, CASES, b"%02d.c" % number), content)
        result = self.view(b"view", b"tree")
        self.assertEqual(result.returncode, 0, result.stderr)
        records = fields(read(self.path(b"view/.incdeps/includes")))
        self.assertEqual(records[0], b"incdeps-view includes 1")
        got = {}
        for at in range(1, len(records), 3):
            got.setdefault(records[at], []).append((records[at + 1], records[at + 2]))
        renamed = {b"h.h": CASES + b"/h.h", b"g.h": CASES + b"/g.h"}
        for number, (what, _, names) in enumerate(DIRECTIVE_CASES):
            with self.subTest(what):
                source = b"%02d.c" % number
                path = CASES + b"/" + source
                self.assertEqual(got.get(path, []), [(n, renamed.get(n, b"")) for n in names])
                # incdeps in the tree takes the names as written, and in the
                # view the tree paths they got.
                self.assertEqual(self.report(os.path.join(tree, CASES), [source]),
                                 b"File " + source + b" includes: \n" + b"".join(
                                     b"     " + n + b";\n" for n in IN_THE_TREE.get(what, names)) + b"\n")
                self.assertEqual(self.report(self.path(b"view"), [path]),
                                 b"File " + path + b" includes: \n" + b"".join(
                                     b"     " + renamed.get(n, n) + b";\n" for n in names) + b"\n")


class HostileTrees(Scratch):
    def test_a_tree_a_thousand_directories_deep(self):
        deep = make_deep(self.path(b"tree"), b"d", 1000)
        write(self.path(b"tree/" + deep + b"/x.c"), b'#include "x.h"\n')
        write(self.path(b"tree/" + deep + b"/x.h"), b"")
        result = self.view(b"view", b"tree")
        self.assertEqual(result.stderr, b"incdeps-view: 2 files to run, 1 with names rewritten; "
                                        b"0 names not in the tree (0 <...>, 0 \"...\")\n")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, deep + b"/x.c\0" + deep + b"/x.h\0")

    def test_links_that_reach_one_directory_by_many_paths(self):
        # l0/a, l0/b ... l12/a, l12/b each link to the next level: 8,192
        # paths to l13/x.h, one file; a name through the links is its file.
        for level in range(13):
            os.makedirs(self.path(b"tree/l%d" % level))
            for name in (b"a", b"b"):
                os.symlink(b"../l%d" % (level + 1), self.path(b"tree/l%d/%s" % (level, name)))
        write(self.path(b"tree/l13/x.h"), b"")
        write(self.path(b"tree/l0/main.c"), b'#include "' + b"a/b/" * 6 + b'a/x.h"\n')
        result = self.view(b"view", b"tree")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"l0/main.c\0l13/x.h\0")
        self.assertEqual(read(self.path(b"view/l0/main.c")), b'#include "l13/x.h"\n')

    def test_a_link_to_a_directory_of_the_tree(self):
        write(self.path(b"tree/lib/foo/x.h"), b"")
        os.makedirs(self.path(b"tree/include"))
        os.symlink(b"../lib/foo", self.path(b"tree/include/foo"))
        write(self.path(b"tree/main.c"), b"#include <foo/x.h>\n")
        result = self.view(b"view", b"tree")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"lib/foo/x.h\0main.c\0")
        self.assertEqual(self.report(self.path(b"view"), [b"lib/foo/x.h", b"main.c"]),
                         b"File main.c includes: \n     lib/foo/x.h;\n\nFile lib/foo/x.h includes: \n\n")

    def test_a_directory_whose_path_is_too_long_is_said(self):
        make_deep(self.path(b"tree"), b"dddd", 900)
        write(self.path(b"tree/main.c"), b"")
        result = self.view(b"view", b"tree")
        self.assertEqual(result.returncode, 1)
        lines = result.stderr.split(b"\n")
        self.assertEqual(len(lines), 3)
        self.assertEqual(lines[0], b"incdeps-view: 1 file to run, 0 with names rewritten; "
                                   b"0 names not in the tree (0 <...>, 0 \"...\")")
        self.assertTrue(lines[1].startswith(b"incdeps-view: dddd/dddd/"), lines[1][:80])
        self.assertTrue(lines[1].endswith(b": cannot be read: File name too long"), lines[1][-80:])
        self.assertEqual(result.stdout, b"main.c\0")

    def test_view_and_tree_paths_go_up_from_a_links_target(self):
        # lnk is a/b: lnk/.. is a, as the kernel resolves it.
        write(self.path(b"a/t/main.c"), b"")
        os.makedirs(self.path(b"a/b"))
        os.symlink(b"a/b", self.path(b"lnk"))
        result = self.view(b"lnk/../v", b"lnk/../t")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"main.c\0")
        self.assertTrue(os.path.islink(self.path(b"a/v/main.c")))
        self.assertFalse(os.path.lexists(self.path(b"v")))

    def test_a_second_view_does_not_walk_the_first(self):
        write(self.path(b"tree/src/main.c"), b'#include "api.h"\n')
        write(self.path(b"tree/src/api.h"), b"")
        first = self.view(b"view", b".", cwd=self.path(b"tree"))
        second = self.view(b"view2", b".", cwd=self.path(b"tree"))
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertEqual(second.stdout, first.stdout)
        self.assertEqual(second.stderr, first.stderr + b"incdeps-view: view: a view, not walked into\n")


class FailingOutputs(Scratch):
    def setUp(self):
        super().setUp()
        write(self.path(b"tree/src/main.c"), b'#include "api.h"\n')
        write(self.path(b"tree/src/api.h"), b"")

    def test_outputs_that_fail(self):
        messages = (b"incdeps-view: 2 files to run, 1 with names rewritten; "
                    b"0 names not in the tree (0 <...>, 0 \"...\")\n")

        def closed_pipe():
            read, written = os.pipe()
            os.close(read)
            try:
                return self.view(b"view", b"tree", stdout=written)
            finally:
                os.close(written)

        def full():
            with open("/dev/full", "wb") as out:
                return self.view(b"view", b"tree", stdout=out)

        def file_size_limit():
            return self.view(b"view", b"tree", preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0)))

        cases = [
            ("a closed pipe ends it quietly, as SIGPIPE does", closed_pipe, -signal.SIGPIPE, messages),
            ("a full disk", full, 2, messages + b"incdeps-view: error writing standard output: "
                                                b"No space left on device\n"),
            ("a file too large", file_size_limit, 2,
             b"incdeps-view: view/src/main.c: cannot write: File too large\n"),
        ]
        for what, start, status, err in cases:
            with self.subTest(what):
                shutil.rmtree(self.path(b"view"), ignore_errors=True)
                result = start()
                self.assertEqual(result.stderr, err)
                self.assertEqual(result.returncode, status)


class SourceDependentIncludes(Scratch):
    def setUp(self):
        # progA and progB each have a symtab.h beside their main; both
        # include common/walk.h, whose "symtab.h" a compiler finds in the
        # directory of the program it builds.
        super().setUp()
        write(self.path(b"tree/progA/main.c"), b'#include "symtab.h"\n#include "common/walk.h"\n')
        write(self.path(b"tree/progA/symtab.h"), b"")
        write(self.path(b"tree/progB/main.cpp"), b'#include "symtab.h"\n#include "common/walk.h"\n')
        write(self.path(b"tree/progB/symtab.h"), b"")
        write(self.path(b"tree/common/walk.h"), b'#include "symtab.h"\n')

    def test_a_shared_header_whose_include_each_program_resolves(self):
        result = self.view(b"view", b"tree")
        self.assertEqual(result.stderr,
                         b"incdeps-view: searched (2): . progA\n"
                         b"incdeps-view: 1 name (1 include) get a file that depends on the source compiled:\n"
                         b"incdeps-view:   symtab.h: 1 include gets progA/symtab.h (1); also in progB\n"
                         b"incdeps-view: 5 files to run, 3 with names rewritten; "
                         b"0 names not in the tree (0 <...>, 0 \"...\")\n")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(read(self.path(b"view/common/walk.h")), b'#include "progA/symtab.h"\n')

    def test_compare_with_gcc_counts_the_wrong_file_include_as_reported(self):
        # Built as each program's build does, with its own directory, gcc
        # gives progB/main.cpp's common/walk.h progB/symtab.h: a wrong-file
        # include that the view's messages name, and no miss, as progB's
        # section lists progB/symtab.h for its own include.
        if shutil.which("gcc", path=environment()["PATH"]) is None or shutil.which(
                "g++", path=environment()["PATH"]) is None:
            self.skipTest("no gcc and g++ here")
        write(self.path(b"messages"), self.view(b"view", b"tree").stderr)
        names = read(self.path(b"view/.incdeps/files")).split(b"\0")[1:-1:2]
        write(self.path(b"report"), self.report(self.path(b"view"), names))
        compare = os.path.join(os.path.dirname(VIEW), b"compare-with-gcc")
        flags = [b"--flags", b"progA/=-I. -IprogA", b"--flags", b"progB/=-I. -IprogB"]
        cases = [
            ([b"--view-messages", b"messages"], b"reported 1, silent 0", b"reported", 0),
            ([], b"reported 0, silent 1", b"silent", 1),
        ]
        for messages, counts, which, status in cases:
            with self.subTest(which):
                result = run([compare, b"--misses"] + messages + flags + [b"tree", b"view", b"report"], self.dir)
                self.assertEqual(result.stdout,
                                 b'common/walk.h: "symtab.h": gcc progB/symtab.h, the view progA/symtab.h (' + which
                                 + b")\nsources: 2\nheaders gcc found in the tree: 4\n"
                                 b"listed by incdeps: 4 (recall 100.0%)\nwrong-file includes: 1 (" + counts
                                 + b")\nsystem headers given a tree file: 0 (reported 0, silent 0)\n"
                                 b"recall with the other forms aside: 100.0%\n")
                self.assertEqual(result.returncode, status)



def records(directory, includes, files):
    """Writes directory/includes and directory/files as a resolver does:
    includes is [(includer, name, the tree path it gets or b"")]."""
    write(os.path.join(directory, b"includes"),
          b"".join(field + b"\0" for field in [b"incdeps-view includes 1"] + [f for i in includes for f in i]))
    write(os.path.join(directory, b"files"),
          b"".join(field + b"\0" for field in [b"incdeps-view files 1"] + [f for p in files for f in (p, b"0")]))


def sections(report):
    """A report of incdeps: {source: [names listed]}."""
    return b"".join(b"File " + source + b" includes: \n" + b"".join(b"     " + n + b";\n" for n in names) + b"\n"
                    for source, names in report.items())


class CompareWithGccOnRecordsWrittenByHand(Scratch):
    # The tree's own records and report, as incdeps-tree writes them for
    # the tree itself (VIEW is TREE), written here by hand. gcc is given no
    # system directory but system/, beside the tree, whose sys/types.h
    # stands for the system's; the tree has a compat/sys/types.h of its own.
    def setUp(self):
        super().setUp()
        if shutil.which("gcc", path=environment()["PATH"]) is None or shutil.which(
                "g++", path=environment()["PATH"]) is None:
            self.skipTest("no gcc and g++ here")
        self.compare = os.path.join(os.path.dirname(VIEW), b"compare-with-gcc")
        self.system = os.path.realpath(self.path(b"system"))
        write(self.path(b"system/sys/types.h"), b"")
        write(self.path(b"tree/src/main.c"), b'#include <sys/types.h>\n# include "util.h"\n\t #include "other.h"\n')
        write(self.path(b"tree/src/util.h"), b"#include <sys/types.h>\n")
        write(self.path(b"tree/src/other.h"), b"")
        write(self.path(b"tree/compat/sys/types.h"), b"")

    def compare_run(self, *args):
        return run([self.compare] + list(args), self.dir)

    def test_system_headers_given_a_tree_file_and_the_causes_of_misses(self):
        # main.c's "# include" is a directive and its tab before a blank is
        # not; the records of util.h's <sys/types.h> give no file, so only
        # main.c's is counted when the records give it compat/sys/types.h,
        # reported when a message writes <sys/types.h>.
        files = [b"compat/sys/types.h", b"src/main.c", b"src/other.h", b"src/util.h"]
        util = (b"src/util.h", b"sys/types.h", b"")
        given = (b"src/main.c", b"sys/types.h", b"compat/sys/types.h")
        spaced = (b"src/main.c", b"util.h", b"src/util.h")
        listed = {b"src/main.c": [b"compat/sys/types.h", b"src/util.h"], b"src/util.h": []}
        write(self.path(b"said"), b"incdeps-tree: 1 include of <sys/types.h> gets compat/sys/types.h\n")
        other = b"src/main.c: src/other.h: other form (src/main.c:3)\n"
        system = (b'src/main.c: "sys/types.h": gcc ' + self.system + b"/sys/types.h (a system header), "
                  b"the view compat/sys/types.h (")
        one_found = (b"sources: 1\nheaders gcc found in the tree: 2\nlisted by incdeps: 1 (recall 50.0%)\n"
                     b"missed, other form: 1\nwrong-file includes: 0 (reported 0, silent 0)\n")
        cases = [
            ("given the tree file, unsaid", [given, spaced, util], listed, [],
             other + system + b"silent)\n" + one_found + b"system headers given a tree file: 1 (reported 0, silent 1)\n"
             b"recall with the other forms aside: 100.0%\n", 1),
            ("given the tree file, said", [given, spaced, util], listed, [b"--view-messages", b"said"],
             other + system + b"reported)\n" + one_found
             + b"system headers given a tree file: 1 (reported 1, silent 0)\n"
             b"recall with the other forms aside: 100.0%\n", 0),
            ("given no file", [(b"src/main.c", b"sys/types.h", b""), spaced, util], listed, [],
             other + one_found + b"system headers given a tree file: 0 (reported 0, silent 0)\n"
             b"recall with the other forms aside: 100.0%\n", 0),
            ("the # include line not recorded", [given, util], {b"src/main.c": [b"compat/sys/types.h"]}, [],
             other + b"src/main.c: src/util.h: not in the view (src/main.c:2)\n" + system + b"silent)\n"
             b"sources: 1\nheaders gcc found in the tree: 2\nlisted by incdeps: 0 (recall 0.0%)\n"
             b"missed, not in the view: 1\nmissed, other form: 1\nwrong-file includes: 0 (reported 0, silent 0)\n"
             b"system headers given a tree file: 1 (reported 0, silent 1)\n"
             b"recall with the other forms aside: 0.0%\n", 1),
        ]
        for what, includes, report, messages, out, status in cases:
            with self.subTest(what):
                records(self.path(b"records"), includes, files)
                write(self.path(b"report"), sections(report))
                result = self.compare_run(b"--misses", b"--records", b"records", b"--flags",
                                          b"=-nostdinc -isystem ../system", *messages, b"tree", b"tree", b"report")
                self.assertEqual(result.stderr, b"")
                self.assertEqual(result.stdout, out)
                self.assertEqual(result.returncode, status)


    def test_each_source_compiled_as_its_compile_database_says(self):
        # main.c's first entry defines WANT, from build/, and leaves gcc's
        # outputs out; its second one is not taken. b.c is compiled by c++,
        # so as C++, with two forced includes: the report lists the first
        # but not what it includes, and not the second.
        # unlisted.c has no section and out.c is not in the tree.
        tree = os.path.realpath(self.path(b"ptree")).decode()
        write(self.path(b"ptree/src/main.c"), b'#include "conf.h"\n#ifdef WANT\n#include "want.h"\n#endif\n')
        write(self.path(b"ptree/src/conf.h"), b"")
        write(self.path(b"ptree/src/want.h"), b"")
        write(self.path(b"ptree/lib/b.c"), b'#ifdef __cplusplus\n#include "cxx.h"\n#endif\n#include <sys/types.h>\n')
        write(self.path(b"ptree/lib/inc/cxx.h"), b"")
        write(self.path(b"ptree/lib/inc/pre.h"), b'#include "sub.h"\n')
        write(self.path(b"ptree/lib/inc/sub.h"), b"")
        write(self.path(b"ptree/lib/inc/more.h"), b"")
        write(self.path(b"ptree/lib/unlisted.c"), b'#include "pre.h"\n')
        write(self.path(b"out.c"), b"")
        database = [
            {"directory": tree + "/build", "file": "../src/main.c",
             "arguments": ["cc", "-nostdinc", "-I../src", "-DWANT=1", "-Werror", "-c", "-o", "main.o",
                           "../src/main.c", "-MD", "-MF", "main.d"]},
            {"directory": tree + "/build", "file": "../src/main.c", "arguments": ["cc", "-I../none", "../src/main.c"]},
            {"directory": tree, "file": tree + "/lib/b.c",
             "command": "c++ -nostdinc -isystem ../system -I lib/inc -include lib/inc/pre.h -include lib/inc/more.h -D 'NAME=\"x y\"' "
                        "-c lib/b.c -o b.o"},
            {"directory": tree, "file": "lib/unlisted.c", "arguments": ["cc", "-Ilib/inc", "-c", "lib/unlisted.c"]},
            {"directory": tree, "file": "../out.c", "arguments": ["cc", "-c", "../out.c"]},
        ]
        write(self.path(b"ptree/build/compile_commands.json"), json.dumps(database).encode())
        records(self.path(b"records"), [(b"lib/b.c", b"cxx.h", b"lib/inc/cxx.h"), (b"lib/b.c", b"sys/types.h", b""),
                                        (b"src/main.c", b"conf.h", b"src/conf.h"),
                                        (b"src/main.c", b"want.h", b"src/want.h")],
                [b"lib/b.c", b"lib/inc/cxx.h", b"lib/inc/more.h", b"lib/inc/pre.h", b"lib/inc/sub.h", b"src/conf.h",
                 b"src/main.c", b"src/want.h"])
        write(self.path(b"report"), sections({b"lib/b.c": [b"lib/inc/cxx.h", b"lib/inc/pre.h"],
                                              b"src/main.c": [b"src/conf.h", b"src/want.h"]}))
        for build in (b"ptree/build", b"ptree/build/compile_commands.json"):
            with self.subTest(build):
                result = self.compare_run(b"--misses", b"--records", b"records", b"-p", build, b"ptree", b"ptree",
                                          b"report")
                self.assertEqual(result.stderr, b"")
                self.assertEqual(result.stdout,
                                 b"lib/b.c: lib/inc/more.h: -include (lib/b.c)\n"
                                 b"lib/b.c: lib/inc/sub.h: not in the view (lib/inc/pre.h:1)\n"
                                 b"sources: 2\nheaders gcc found in the tree: 6\nlisted by incdeps: 4 (recall 66.7%)\n"
                                 b"missed, -include: 1\nmissed, not in the view: 1\n"
                                 b"wrong-file includes: 0 (reported 0, silent 0)\n"
                                 b"system headers given a tree file: 0 (reported 0, silent 0)\n"
                                 b"recall with the other forms aside: 66.7%\n")
                self.assertEqual(result.returncode, 0)
                self.assertEqual(sorted(os.listdir(self.path(b"ptree/build"))), [b"compile_commands.json"])
                self.assertEqual(sorted(os.listdir(self.path(b"ptree"))), [b"build", b"lib", b"src"])
        only = self.compare_run(b"--records", b"records", b"-p", b"ptree/build", b"--only", b"src/", b"--only", b"x/",
                                b"ptree", b"ptree", b"report")
        self.assertEqual(only.stdout.split(b"\n")[:3],
                         [b"sources: 1", b"headers gcc found in the tree: 2", b"listed by incdeps: 2 (recall 100.0%)"])

    def test_the_options_taken_from_a_compile_command(self):
        loader = importlib.machinery.SourceFileLoader("compare_with_gcc", os.fsdecode(self.compare))
        module = importlib.util.module_from_spec(importlib.util.spec_from_loader("compare_with_gcc", loader))
        loader.exec_module(module)
        cases = [
            ("-I, -D and -U, joined or not, in their order",
             ["-I", "a", "-Ib", "-DX", "-D", "Y=1", "-UZ", "-U", "W"],
             ["-I", "a", "-Ib", "-DX", "-D", "Y=1", "-UZ", "-U", "W"]),
            ("the other directories and files",
             ["-iquote", "q", "-isystem", "s", "-idirafter", "d", "-include", "f.h", "-imacros", "m.h",
              "-isystems2", "--sysroot=/r", "--sysroot", "/r2", "-isysroot", "/r3", "-nostdinc", "-nostdinc++"],
             ["-iquote", "q", "-isystem", "s", "-idirafter", "d", "-include", "f.h", "-imacros", "m.h",
              "-isystems2", "--sysroot=/r", "--sysroot", "/r2", "-isysroot", "/r3", "-nostdinc", "-nostdinc++"]),
            ("what sets predefined macros",
             ["-std=gnu11", "-ansi", "-m64", "-mavx2", "-fPIC", "-fno-strict-aliasing", "-O2", "-pthread", "-x", "c++"],
             ["-std=gnu11", "-ansi", "-m64", "-mavx2", "-fPIC", "-fno-strict-aliasing", "-O2", "-pthread", "-x", "c++"]),
            ("outputs, warnings, debugging and the source left out",
             ["-c", "-o", "a.o", "-MD", "-MMD", "-MP", "-MF", "a.d", "-MT", "a.o", "-MQ", "-a", "-MFb.d", "-Wall",
              "-Werror=x", "-Wp,-MD,c.d", "-g", "-ggdb3", "a.c", "-S", "-E"],
             []),
            ("values of left-out options that look like options",
             ["-o", "-Ifake", "-Xlinker", "-DFAKE", "--param", "-m=1", "-I", "kept"],
             ["-I", "kept"]),
            ("an option that lacks its value", ["-DX", "-I"], ["-DX"]),
        ]
        for what, arguments, kept in cases:
            with self.subTest(what):
                self.assertEqual(module.preprocessor_options(arguments), kept)

    def test_wrong_arguments_and_input_that_cannot_be_read(self):
        write(self.path(b"tree.report"), sections({b"src/main.c": []}))
        write(self.path(b"no-array.json"), b'{"file": "src/main.c"}')
        write(self.path(b"no-directory.json"), b'[{"file": "src/main.c", "arguments": ["cc"]}]')
        write(self.path(b"no-command.json"), b'[{"directory": ".", "file": "src/main.c"}]')
        write(self.path(b"bad/includes"), b"incdeps-view includes 1\0")
        write(self.path(b"bad/files"), b"something else\0")
        usage = run([self.compare], self.dir).stderr
        self.assertTrue(usage.startswith(b"usage: compare-with-gcc "), usage)
        cases = [
            ("-p with --flags", [b"-p", b"b.json", b"--flags", b"=-I."], usage),
            ("-j that is no number", [b"-j", b"x"], usage),
            ("an unknown option", [b"--sloppy"], usage),
            ("no report", [], b"compare-with-gcc: %s: cannot read: No such file or directory\n"
             % os.path.join(os.path.realpath(self.dir), b"none.report")),
            ("no database", [b"-p", b"none.json"], b"compare-with-gcc: none.json: cannot read: No such file or directory\n"),
            ("a database that is no array", [b"-p", b"no-array.json"],
             b"compare-with-gcc: no-array.json: not a compile database (no array)\n"),
            ("an entry without its directory", [b"-p", b"no-directory.json"],
             b"compare-with-gcc: no-directory.json: entry 1 has no directory and file\n"),
            ("an entry without its command", [b"-p", b"no-command.json"],
             b"compare-with-gcc: no-command.json: entry 1 has no arguments or command\n"),
            ("no records", [b"--records", b"none"], b"compare-with-gcc: none/files: cannot read: No such file or directory\n"),
            ("records of something else", [b"--records", b"bad"],
             b"compare-with-gcc: bad/files: not a record file (no \"incdeps-view files 1\" first)\n"),
        ]
        for what, args, err in cases:
            with self.subTest(what):
                report = b"none.report" if what == "no report" else b"tree.report"
                result = self.compare_run(*args, b"tree", b"tree", report)
                self.assertEqual(result.stderr, err)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.returncode, 2)


class FilesOfTheView(Scratch):
    def test_a_file_without_a_source_suffix_that_an_include_reaches(self):
        write(self.path(b"tree/main.c"), b'#include "ops.def"\n')
        write(self.path(b"tree/ops.def"), b'#include "x.h"\n')
        write(self.path(b"tree/x.h"), b"")
        result = self.view(b"view", b"tree")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"main.c\0ops.def\0x.h\0")


class NamesNoDirectiveCanHold(Scratch):
    def test_a_tree_path_that_cannot_be_a_directives_name_is_said(self):
        blanks = b" " * 4078
        cases = [
            ("a delimiter in a directory's name", {b"a>b/h.h": b"", b"main.c": b"#include <h.h>\n"},
             b"incdeps-view: searched (1): a>b\n", b"main.c: cannot name a>b/h.h (a delimiter or line feed in it)"),
            # 4078 blanks, "#include", a blank and the opening quote: the
            # name "sub/h.h" no longer fits the piece, "h.h" did.
            ("a piece too long for the tree path", {b"sub/h.h": b"", b"sub/main.c": blanks + b'#include "h.h"\n'},
             b"", b"sub/main.c: cannot name sub/h.h (too long for a directive)"),
        ]
        for what, tree, searched, said in cases:
            with self.subTest(what):
                shutil.rmtree(self.path(b"tree"), ignore_errors=True)
                shutil.rmtree(self.path(b"view"), ignore_errors=True)
                for name, content in tree.items():
                    write(self.path(b"tree/" + name), content)
                result = self.view(b"view", b"tree")
                self.assertEqual(result.stderr, searched + b"incdeps-view: 2 files to run, 0 with names rewritten; "
                                 b"0 names not in the tree (0 <...>, 0 \"...\")\n"
                                 b"incdeps-view: " + said + b"; its directive kept as written\n")
                self.assertEqual(result.returncode, 1)


def view_module():
    """incdeps-view itself, imported, for the functions it has."""
    loader = importlib.machinery.SourceFileLoader("incdeps_view", os.fsdecode(VIEW))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("incdeps_view", loader))
    loader.exec_module(module)
    return module


def unescaped(text):
    r"""A line of the cases with \n, \t, \r, \\ and \xHH made the bytes they say."""
    def byte(match):
        code = match.group(1)
        return bytes([int(code[1:], 16)]) if code[0:1] == b"x" else {b"n": b"\n", b"t": b"\t", b"r": b"\r"}.get(
            code, code)
    return re.sub(rb"\\(x[0-9a-fA-F]{2}|[\s\S])", byte, text)


def compile_database_cases():
    """The cases of tests/fixtures/compile_database/cases.txt, which
    compile_database_test.cpp reads too: (name, text, entries, error), each
    entry [directory or None, file or None, options]."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "compile_database", "cases.txt")
    cases = []
    inputs = {}

    def finish():
        if cases and cases[-1][3] is None:
            name, _, entries, _ = cases[-1]
            if b"database" in inputs:
                text = inputs[b"database"]
            else:
                text = b'[{"directory": ' + inputs.get(b"directory", b'"/build"') + b', "file": ' + inputs.get(
                    b"file", b'"a.c"')
                for key in (b"arguments", b"command"):
                    if key in inputs:
                        text += b', "' + key + b'": ' + inputs[key]
                text += (b", " + inputs[b"members"] if b"members" in inputs else b"") + b"}]"
                entries = entries or [[None, None, []]]
            cases[-1] = (name, text, entries, None)

    for line in read(path).split(b"\n"):
        line = line.rstrip(b"\r")
        if not line or line.startswith(b"#"):
            continue
        key, _, value = line.partition(b" ")
        if key in (b"case", b"bad"):
            finish()
            cases.append((value, unescaped(value) if key == b"bad" else b"", [], None))
            inputs = {}
        elif key == b"says":
            cases[-1] = cases[-1][:3] + (value.decode(),)
        elif key in (b"directory", b"file", b"arguments", b"command", b"members"):
            inputs[key] = value
        elif key == b"database":
            inputs[key] = unescaped(value)
        else:
            entries = cases[-1][2]
            if key == b"gives-directory" or not entries:
                entries.append([None, None, []])
            if key == b"gives-directory":
                entries[-1][0] = unescaped(value)
            elif key == b"gives-file":
                entries[-1][1] = unescaped(value)
            else:
                entries[-1][2].append((key.decode(), unescaped(value)))
    finish()
    return cases


def shell_quoted(word, chance):
    """word as a shell reads it back, each piece quoted one of three ways at random."""
    if not word:
        return chance.choice([b"''", b'""'])
    out = []
    pieces = re.findall(rb"[\s\S][\x80-\xbf]*", word)  # a character's bytes together
    while pieces:
        length = chance.randrange(1, 5)
        piece, pieces = b"".join(pieces[:length]), pieces[length:]
        way = chance.randrange(3)
        if way == 0:
            out.append(re.sub(rb"""([ \t\\'"$`])""", rb"\\\1", piece).replace(b"\n", b"'\n'"))
        elif way == 1:
            out.append(b"'" + piece.replace(b"'", b"'\\''") + b"'")
        else:
            out.append(b'"' + re.sub(rb'(["\\$`])', rb"\\\1", piece) + b'"')
        if chance.randrange(8) == 0:
            out.append(b"\\\n")
    return b"".join(out)


class CompileDatabases(unittest.TestCase):
    """read_compile_database says what incdeps-tree says of each text."""

    @classmethod
    def setUpClass(cls):
        cls.view = view_module()

    def outcome(self, text):
        try:
            return self.view.read_compile_database(text, b"/db"), None
        except self.view.Failure as failure:
            return None, str(failure)

    def test_the_table_of_cases(self):
        cases = compile_database_cases()
        self.assertGreater(len(cases), 50)
        for name, text, expected, error in cases:
            with self.subTest(name.decode("utf-8", "replace")):
                entries, said = self.outcome(text)
                self.assertEqual(said, error)
                if error is not None:
                    continue
                self.assertEqual(len(entries), len(expected))
                for (directory, source, options), (want_directory, want_file, want_options) in zip(entries, expected):
                    self.assertEqual(directory, want_directory or directory)
                    self.assertEqual(source, want_file or source)
                    self.assertEqual(options, want_options)

    def test_nesting_deeper_than_allowed(self):
        most = self.view.DEEPEST_NESTING
        self.assertEqual(most, 256)
        cases = [
            (b"[" * most + b"]" * most, "not a compile database: an entry that is not an object at line 1"),
            (b"[\n" * (most + 1), "bad JSON: nested deeper than 256 at line 257"),
            (b"[" + b'{"a":' * (most - 1) + b"[", "bad JSON: nested deeper than 256 at line 1"),
            (b"[" * 1000000, "bad JSON: nested deeper than 256 at line 1"),
            (b'[{"x":' * 500000, "bad JSON: nested deeper than 256 at line 1"),
            # Deeper than allowed in a value that a later one of its name replaces.
            (b'[{"x": ' + b"[" * most + b"]" * most + b', "x": 1}]', "bad JSON: nested deeper than 256 at line 1"),
        ]
        for text, error in cases:
            with self.subTest(text[:40]):
                self.assertEqual(self.outcome(text), (None, error))

    def test_random_words_quoted_as_a_shell_quotes_them_come_back(self):
        pieces = [b"a", b"-I", b"-include", b"-isystem", b" ", b"\t", b"\n", b"\\", b"'", b'"', b"$", b"`",
                  b"\xc3\xa9", b"./", b"*", b"#", b";", b"\0"]
        chance = random.Random(11)
        for _ in range(2000):
            words = [b"".join(chance.choice(pieces) for _ in range(chance.randrange(5)))
                     for _ in range(chance.randrange(8))]
            command = b"".join(chance.choice([b" ", b"\t", b"\n", b"  "]) + shell_quoted(word, chance)
                               for word in words)
            self.assertEqual(self.view.split_command(command), words, command)
            text = json.dumps([{"directory": "/b", "file": "a.c", "command": command.decode()}],
                              ensure_ascii=chance.randrange(2) == 0).encode()
            entries, said = self.outcome(text)
            self.assertIsNone(said)
            self.assertEqual(entries[0][2], self.view.build_options(words, b"/b"), command)


def main():
    global INCDEPS, VIEW, WORK
    args = sys.argv[1:]
    options = {}
    while len(args) >= 2 and args[0] in ("--incdeps", "--view", "--work"):
        options[args[0]] = os.path.abspath(args[1]).encode()
        args = args[2:]
    INCDEPS, VIEW, WORK = options["--incdeps"], options["--view"], options["--work"]
    unittest.main(argv=[sys.argv[0]] + args)


if __name__ == "__main__":
    main()
