// incdeps-tree on the fixture trees, compared with their reports' bytes on
// every platform and with the README's recipe where it runs; its options,
// wrong arguments and records. Random and hostile trees have files of their
// own (tree_random_test.cpp, tree_hostile_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixture_reports.h"
#include "run_support.h"
#include "tree_support.h"

namespace {

using namespace treetests;

// The count incdeps-tree gives on include_dirs, binutils' layout.
const std::string kIncludeDirsCount =
    "incdeps-tree: 10 files, 7 with names rewritten; 4 names not in the tree (3 <...>, 1 \"...\")\n";

TEST(TreeTest, TheFixtureTreesReportsOnEveryPlatform) {
  // Run in the fixture itself, so that the run is seen to leave it as it
  // was; the records go elsewhere.
  struct Case {
    std::string fixture;
    Invocation run;
    std::string messages;
  };
  const std::vector<Case> cases = {
      {"view_tree", {{}, "."}, kViewTreeMessages},
      {"include_dirs", {{}, "."}, "incdeps-tree: searched (2): include bfd\n" + kIncludeDirsCount},
      {"include_dirs",
       {{"-I", "binutils", "-Iinclude", "-I", "bfd"}, "."},
       "incdeps-tree: given: binutils include bfd\n" + kIncludeDirsCount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture + ": " + c.messages);
    const Outcome tree = treeOutcome(c.run, fs::path(kFixtures) / c.fixture);
    EXPECT_EQ(tree.report, c.fixture == "view_tree" ? kViewTreeReport : kIncludeDirsReport);
    EXPECT_EQ(tree.messages, c.messages);
    EXPECT_EQ(tree.status, 0);
    if (c.fixture == "view_tree") {
      EXPECT_EQ(tree.includes, kViewTreeIncludes);
      EXPECT_EQ(tree.files, kViewTreeFiles);
    }
  }
}

// system_headers: a platform's stand-ins for system headers in
// include/windows/, which lib/ names one header of under a condition; a
// kernel's headers in kern/include/, whose uapi/ part the system has too; a
// header forced into every source; the system's directory beside the tree.
const std::string kSystemHeadersReport =
    "File kern/kernel/core.c includes: \n"
    "     kern/include/linux/mm.h;\n"
    "     kern/include/linux/sched.h;\n"
    "     kern/include/linux/types.h;\n"
    "     kern/include/uapi/linux/kvm.h;\n"
    "     kern/include/uapi/linux/types.h;\n"
    "     config.h;\n"
    "     stdio.h;\n"
    "\n"
    "File lib/util.c includes: \n"
    "     include/proj/api.h;\n"
    "     sys/types.h;\n"
    "     lib/util.h;\n"
    "     config.h;\n"
    "     stdio.h;\n"
    "     unistd.h;\n"
    "     include/windows/windefs.h;\n"
    "\n"
    "File include/proj/api.h includes: \n"
    "     sys/types.h;\n"
    "\n"
    "File include/windows/sys/types.h includes: \n"
    "\n"
    "File include/windows/unistd.h includes: \n"
    "\n"
    "File lib/util.h includes: \n"
    "     stdio.h;\n"
    "     include/windows/windefs.h;\n"
    "\n"
    "File kern/include/linux/mm.h includes: \n"
    "     kern/include/linux/types.h;\n"
    "\n"
    "File kern/include/linux/sched.h includes: \n"
    "     kern/include/linux/types.h;\n"
    "     kern/include/uapi/linux/kvm.h;\n"
    "     kern/include/uapi/linux/types.h;\n"
    "\n"
    "File kern/include/linux/types.h includes: \n"
    "\n"
    "File kern/include/uapi/linux/kvm.h includes: \n"
    "     kern/include/uapi/linux/types.h;\n"
    "\n"
    "File kern/include/uapi/linux/types.h includes: \n"
    "\n"
    "File config.h includes: \n"
    "     stdio.h;\n"
    "\n"
    "File include/windows/windefs.h includes: \n"
    "\n";

TEST(TreeTest, SystemHeadersStayTheSystemsWhereTheTreeDoesNotShowItsOwnSearched) {
  const fs::path fixture = fs::path(kFixtures) / "system_headers";
  const Invocation run{{"--system", "../system", "-include", "config.h"}, "."};
  const Outcome tree = treeOutcome(run, fixture / "tree");
  EXPECT_EQ(tree.report, kSystemHeadersReport);
  EXPECT_EQ(tree.status, 1);
#ifndef _WIN32
  const std::string messages =
      "incdeps-tree: system: " + fs::canonical(fixture / "system").string() +
      "\n"
      "incdeps-tree: searched (4): kern/include include/windows include kern/include/uapi\n"
      "incdeps-tree: 1 name (3 includes) get a file that depends on the source compiled:\n"
      "incdeps-tree:   linux/types.h: 3 includes get kern/include/linux/types.h (3); also in "
      "kern/include/uapi\n"
      "incdeps-tree: 4 system header names (8 includes) also in the tree's searched directories; -I DIR "
      "gives "
      "every include DIR's own:\n"
      "incdeps-tree:   linux/types.h: 4 includes get kern/include/linux/types.h (3), "
      "kern/include/uapi/linux/types.h (1)\n"
      "incdeps-tree:   sys/types.h: 2 includes get the system's (2); also include/windows/sys/types.h (-I "
      "include/windows)\n"
      "incdeps-tree:   linux/kvm.h: 1 include gets kern/include/uapi/linux/kvm.h (1)\n"
      "incdeps-tree:   unistd.h: 1 include gets the system's (1); also include/windows/unistd.h (-I "
      "include/windows)\n"
      "incdeps-tree: 13 files, 6 with names rewritten; 0 names not in the tree (0 <...>, 0 \"...\")\n"
      "incdeps-tree: 2 forced includes (-include) in 2 sources\n"
      "incdeps-tree: 1 \"# include\" line read as includes\n"
      "incdeps-tree: 3 names from the system's directories, kept as written\n";
  EXPECT_EQ(tree.messages, messages);
  if (hasPython()) {
    expectRecipesOutcome(run, fixture / "tree");
    // -I takes a directory's own for every include.
    expectRecipesOutcome({{"--system", "../system", "-I", "include/windows"}, "."}, fixture / "tree");
  }
#endif
}

// compile_database: two simulators' defs.h, which sim/common/run.c gets
// from one build and from the other; arm's build forces config.h in; gdb's
// build gives its own; an entry's source is gone; both forms of a command.
const std::string kCompileDatabaseReport =
    "File gdb/main.c includes: \n"
    "     gdb/defs.h;\n"
    "     stdio.h;\n"
    "\n"
    "File gdb/defs.h includes: \n"
    "\n"
    "File sim/arm/arm.c includes: \n"
    "     sim/arm/defs.h;\n"
    "\n"
    "File sim/common/run.c includes: \n"
    "     sim/arm/config.h;\n"
    "     sim/common/sim-config.h;\n"
    "     sim/arm/defs.h;\n"
    "\n"
    "File sim/arm/config.h includes: \n"
    "\n"
    "File sim/common/sim-config.h includes: \n"
    "     sim/arm/defs.h;\n"
    "\n"
    "File sim/arm/defs.h includes: \n"
    "\n"
    "File sim/cris/defs.h includes: \n"
    "\n";

TEST(TreeTest, ACompileDatabaseGivesEachSourceItsBuildsIncludes) {
  const fs::path tree = fs::path(kFixtures) / "compile_database" / "tree";
  const Invocation run{{"-p", "build"}, "."};
  const Outcome outcome = treeOutcome(run, tree);
  EXPECT_EQ(outcome.report, kCompileDatabaseReport);
  EXPECT_EQ(outcome.messages,
            "incdeps-tree: compile database: 4 entries, 2 sources of the tree with 3 lists of directories; 7 "
            "files resolved as the build does; 1 entry's source not in the tree\n"
            "incdeps-tree: 1 name (2 includes) get a file that depends on the source compiled:\n"
            "incdeps-tree:   defs.h: 2 includes get sim/arm/defs.h (2); also in sim/cris\n"
            "incdeps-tree: 8 files, 4 with names rewritten; 1 name not in the tree (1 <...>, 0 \"...\")\n"
            "incdeps-tree: 1 forced include (-include) in 1 source\n");
  EXPECT_EQ(outcome.status, 1);
#ifndef _WIN32
  if (hasPython()) {
    expectRecipesOutcome(run, tree);
    expectRecipesOutcome({{"-p", "build/compile_commands.json", "-I", "sim/cris"}, "."}, tree);
  }
#endif
}

#ifndef _WIN32

TEST(TreeTest, AWrongCompileDatabaseIsOneLineAndStatusTwo) {
  // Read before the tree is: one line, status 2, nothing on standard
  // output and no view, from incdeps-tree and incdeps-view alike.
  struct Case {
    std::string build;
    std::string message;  // after the program's name
  };
  const std::vector<Case> cases = {
      {"cut.json", "cut.json: bad JSON: expected ',' at line 1"},
      {"object.json", "object.json: not a compile database: expected an array at line 1"},
      {"nocommand.json",
       "nocommand.json: not a compile database: an entry with neither \"arguments\" nor \"command\" at line "
       "2"},
      {"empty", "empty/compile_commands.json: cannot be read: No such file or directory"},
      {"missing", "missing: cannot be read: No such file or directory"},
      {"odd", "odd/compile_commands.json: cannot be read: Is a directory"},
  };
  TempDir dir;
  fs::create_directories(dir.path() / "a");
  writeFile(dir.file("a/main.c"), "#include \"x.h\"\n");
  writeFile(dir.file("cut.json"), "[{\"directory\": \".\"");
  writeFile(dir.file("object.json"), "{\"directory\": \".\"}\n");
  writeFile(dir.file("nocommand.json"), "[\n  {\"directory\": \".\", \"file\": \"a/main.c\"}\n]\n");
  fs::create_directories(dir.path() / "empty");
  fs::create_directories(dir.path() / "odd" / "compile_commands.json");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.build);
    const RunResult run = runProgram(kTree, {"--no-system", "-p", c.build, "a"}, dir.path());
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "incdeps-tree: " + c.message + "\n");
    EXPECT_EQ(run.status, 2);
    if (hasPython()) {
      const Outcome recipe = recipeOutcome({{"-p", c.build}, "a"}, dir.path());
      EXPECT_EQ(recipe.report, "");
      EXPECT_EQ(recipe.messages, run.err);
      EXPECT_EQ(recipe.status, 2);
      EXPECT_EQ(recipe.includes, "");
    }
  }
}

#endif  // !_WIN32

TEST(TreeTest, AnAngledIncludeHasNoRivalBesideAPortsSources) {
  // A C library's port keeps its own sys/types.h beside its sources, and
  // one of them includes a header of libc/string/. That header's
  // <sys/types.h> is looked up in the include directories only, which
  // never hold the port's directory: libc/include's, for every build.
  TempDir dir;
  fs::create_directories(dir.file("tree/libc/include/sys"));
  fs::create_directories(dir.file("tree/libc/string"));
  fs::create_directories(dir.file("tree/libc/port/sys"));
  writeFile(dir.file("tree/libc/include/sys/types.h"), "");
  writeFile(dir.file("tree/libc/port/sys/types.h"), "");
  writeFile(dir.file("tree/libc/string/str.h"), "#include <sys/types.h>\n");
  writeFile(dir.file("tree/libc/string/str.c"), "#include \"str.h\"\n");
  writeFile(dir.file("tree/libc/port/io.c"), "#include \"sys/types.h\"\n#include \"../string/str.h\"\n");
  const Invocation run{{}, "tree"};
  const Outcome tree = treeOutcome(run, dir.path());
  EXPECT_EQ(tree.messages,
            "incdeps-tree: searched (1): libc/include\n"
            "incdeps-tree: 5 files, 3 with names rewritten; 0 names not in the tree (0 <...>, 0 \"...\")\n");
  EXPECT_EQ(tree.status, 0);
#ifndef _WIN32
  if (hasPython()) {
    expectRecipesOutcome(run, dir.path());
  }
#endif
}

TEST(TreeTest, TheQueryTakesDirectIncludesFromTheRecords) {
  // libc/misc/time.c names sys/cdefs.h itself, which the report alone
  // cannot tell from an include through sys/types.h.
  TempDir dir;
  const RunResult tree = runProgram(kTree, {"--no-system", "--records", dir.file("records"), "."},
                                    fs::path(kFixtures) / "view_tree");
  ASSERT_EQ(tree.status, 0) << tree.err;
  writeFile(dir.file("report.txt"), tree.out);
  const RunResult query = runProgram(
      INCDEPS_QUERY,
      {"why", "libc/misc/time.c", "libc/include/sys/cdefs.h", "-r", "report.txt", "--records", "records"},
      dir.path());
  EXPECT_EQ(query.out, "libc/misc/time.c\nlibc/include/sys/cdefs.h\n");
  EXPECT_EQ(query.err, "");
  EXPECT_EQ(query.status, 0);
}

TEST(TreeTest, HelpAndVersion) {
  TempDir dir;
  const RunResult version = runProgram(kTree, {"--version"}, dir.path());
  EXPECT_EQ(version.out, "incdeps-tree 1.0.0\n");
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.status, 0);
  for (const std::string help : {"-h", "--help"}) {
    const RunResult run = runProgram(kTree, {help}, dir.path());
    EXPECT_EQ(run.out.substr(0, kUsage.size()), kUsage) << help;
    EXPECT_EQ(run.err, "") << help;
    EXPECT_EQ(run.status, 0) << help;
  }
}

TEST(TreeTest, WrongArgumentsGiveTheUsageAndStatusTwo) {
  // Each ends the run before anything is read: one line on standard error,
  // nothing on standard output, nothing written. Where the arguments
  // themselves are wrong, that line is the usage, as incdeps-view's is.
  struct Case {
    std::vector<std::string> args;
    bool usage;  // the usage, or another line of the program's
  };
  const std::vector<Case> cases = {
      {{}, true},
      {{"a", "b"}, true},
      {{"-k", "a"}, true},
      {{"--record", "r", "a"}, true},
      {{"a", "-I"}, true},
      {{"--records"}, true},
      {{"a", "--records"}, true},
      {{"file.c"}, false},
      {{"missing"}, false},
      {{"-I", "missing", "a"}, false},
      {{"-I", "file.c", "a"}, false},
      {{"view"}, false},  // a view, which holds .incdeps
  };
  TempDir dir;
  fs::create_directory(dir.path() / "a");
  writeFile(dir.file("a/main.c"), "#include \"x.h\"\n");
  writeFile(dir.file("file.c"), "");
  fs::create_directories(dir.path() / "view" / ".incdeps");
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) {
      shown += " " + arg;
    }
    SCOPED_TRACE("incdeps-tree" + shown);
    const RunResult run = runProgram(kTree, c.args, dir.path());
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 2);
    if (c.usage) {
      EXPECT_EQ(run.err, kUsage);
    } else {
      EXPECT_EQ(run.err.rfind("incdeps-tree: ", 0), 0U) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
  }
}

#ifndef _WIN32

TEST(TreeTest, TheViewsMessagesUnderTheProgramsName) {
  EXPECT_EQ(asTreeMessages("incdeps-view: searched (1): .\n"
                           "incdeps-view: 1 file to run, 0 with names rewritten; 0 names not in the tree\n"
                           "incdeps-view: 12 files to run, 1 with names rewritten; ...\n"
                           "incdeps-view: a: cannot be read: Permission denied\n"
                           "incdeps-view: a.h: a name kept as written that is also a file of the view's\n"),
            "incdeps-tree: searched (1): .\n"
            "incdeps-tree: 1 file, 0 with names rewritten; 0 names not in the tree\n"
            "incdeps-tree: 12 files, 1 with names rewritten; ...\n"
            "incdeps-tree: a: cannot be read: Permission denied\n"
            "incdeps-tree: a.h: a name kept as written that is also a file of the tree's\n");
}

TEST(TreeTest, EveryFixtureTreeGivesTheRecipesReport) {
  SKIP_WITHOUT_PYTHON();
  struct Case {
    std::string fixture;  // the directory run in
    Invocation run;
  };
  const std::vector<Case> cases = {
      {"view_tree", {{}, "."}},
      {"view_tree", {{"-I", "include", "-I", "libc/include"}, "."}},
      {"view_tree", {{"-Ithird/zlite", "-I", "progB"}, "."}},
      {"view_tree", {{"-I", "../include_dirs/include"}, "."}},
      {"include_dirs", {{}, "."}},
      {"include_dirs", {{"-I", "binutils", "-Iinclude", "-I", "bfd"}, "."}},
      {"kernel", {{}, "."}},
      {"kernel", {{"-I", "include"}, "."}},
      {"cxx", {{}, "."}},
      {"cxx", {{"-I", "include"}, "."}},
      {"overview", {{}, "."}},
      {"cycle", {{}, "."}},
      {"self", {{}, "."}},
      {"twice", {{}, "."}},
      {"contract", {{}, "."}},
      {"rooted", {{}, "."}},
      {"failures", {{}, "."}},
      {".", {{}, "."}},
      {".", {{}, "view_tree/src/../libc"}},
      {".", {{"--"}, "kernel/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture + ": " + c.run.tree);
    expectRecipesOutcome(c.run, fs::path(kFixtures) / c.fixture);
  }
}

TEST(TreeTest, TreesNamedThroughLinksAndEmptyTrees) {
  // A tree and its -I directories are resolved as the kernel resolves
  // them: lnk is a/b, so lnk/.. is a; tl is a link to the tree itself.
  SKIP_WITHOUT_PYTHON();
  TempDir dir;
  fs::create_directories(dir.path() / "a" / "b");
  fs::create_directories(dir.path() / "a" / "t" / "inc");
  fs::create_directories(dir.path() / "empty");
  fs::create_directories(dir.path() / "-t");
  writeFile(dir.file("a/t/m.c"), "#include \"x.h\"\n#include <y.h>\n");
  writeFile(dir.file("a/t/x.h"), "");
  writeFile(dir.file("a/t/inc/y.h"), "");
  writeFile(dir.file("-t/z.c"), "#include <z.h>\n");
  fs::create_directory_symlink("a/b", dir.path() / "lnk");
  fs::create_directory_symlink("a/t", dir.path() / "tl");
  const std::vector<Invocation> runs = {
      {{}, "lnk/../t"},      {{"-I", "lnk/../t/inc"}, "tl"},
      {{"-Itl/inc"}, "tl/"}, {{}, dir.file("tl/.")},
      {{}, "./a/t/../t"},    {{}, "empty"},
      {{"--"}, "-t"},
  };
  for (const Invocation& run : runs) {
    SCOPED_TRACE(run.tree);
    expectRecipesOutcome(run, dir.path());
  }
}

TEST(TreeTest, RecordsGoWhereTheyAreTold) {
  // A directory that exists is written into, its older records replaced;
  // one that cannot be made or written is one line and status 2.
  TempDir dir;
  fs::create_directories(dir.path() / "tree" / "src");
  const std::string main = "#include \"api.h\"\n#include <stdio.h>\n";
  writeFile(dir.file("tree/src/main.c"), main);
  writeFile(dir.file("tree/src/api.h"), "");
  const std::string includes =
      nulEnded({"incdeps-view includes 1", "src/main.c", "api.h", "src/api.h", "src/main.c", "stdio.h", ""});
  const std::string files =
      nulEnded({"incdeps-view files 1", "src/api.h", "0", "src/main.c", std::to_string(main.size())});
  const std::string messages =
      "incdeps-tree: 2 files, 1 with names rewritten; 1 name not in the tree (1 <...>, 0 \"...\")\n";
  fs::create_directory(dir.path() / "old");
  writeFile(dir.file("old/includes"), std::string(100000, 'x'));
  writeFile(dir.file("old/files"), "stale");
  writeFile(dir.file("file.txt"), "");
  fs::create_directory(dir.path() / "locked");
  fs::permissions(dir.path() / "locked", fs::perms::owner_all | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read |
                                             fs::perms::others_exec);
  struct Case {
    std::string records;
    int status;
    std::uint32_t user = 0;
  };
  const std::vector<Case> cases = {
      {"old", 0},
      {"new", 0},
      {"new/", 0},
      {"missing/new", 2},
      {"file.txt", 2},
      {"file.txt/new", 2},
      {"locked", 2, kNobody},
      {"locked/new", 2, kNobody},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    if (c.user != 0 && ::geteuid() != 0) {
      continue;  // only root may run as another user
    }
    RunOptions options;
    options.user = c.user;
    const RunResult run =
        runChild({kTree, "--no-system", "--records", c.records, "tree"}, dir.path(), options);
    EXPECT_EQ(run.status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(run.err, messages);
      EXPECT_EQ(run.out,
                "File src/main.c includes: \n     src/api.h;\n     stdio.h;\n\n"
                "File src/api.h includes: \n\n");
      EXPECT_EQ(readAll(dir.file(c.records + "/includes")), includes);
      EXPECT_EQ(readAll(dir.file(c.records + "/files")), files);
    } else {
      EXPECT_NE(failureLine(run.err, messages), "") << run.err;
    }
  }
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
  EXPECT_TRUE(fs::is_empty(dir.path() / "locked"));
}

#endif  // !_WIN32

}  // namespace
