// incdeps-view, run as the README runs it: it finds a tree's include
// directories, makes the view and writes the tree paths to run; incdeps
// then reads them in the view in one run. The view's messages, its list and the
// report are compared byte for byte, on fixture trees and on trees made at
// run time with names that hold blanks, line feeds, glob characters and a
// leading dash.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <filesystem>
#include <string>
#include <vector>

#include "fixture_reports.h"
#include "run_support.h"
#include "shell_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = INCDEPS_FIXTURES;

// The README's recipe for a real tree, with the tree's path in place of
// path/to/tree.
const std::string kRecipe =
    "incdeps-view view path/to/tree > names\n"
    "mapfile -d '' -t names < names && (cd view && incdeps \"${names[@]}\") > report.txt\n";

std::string recipeFor(const std::string& tree) {
  std::string recipe = kRecipe;
  recipe.replace(recipe.find("path/to/tree"), 12, tree);
  return recipe;
}

/// Runs `command` with bash in `directory` (see shell_support.h).
ShellRun runBash(const std::string& directory, const std::string& command) {
  return runScript(directory, command, "bash");
}

// tests/fixtures/view_tree: headers under include/ named "proj/...", a
// library's headers in third/zlite named <zlite.h>; util.h beside its
// includers in src/ and, another file, in tools/; a C library whose port has
// its own sys/types.h beside its one includer (libc/port/io.c), while
// libc/misc/time.c gets libc/include's; progA/ and progB/ with a symtab.h
// each; "sub/flags.h" from sub/a.c is the root's, from tools/gen.cpp the one
// beside it in tools/sub/; src/main.c names "../config/build.h", a header
// not in the tree and system headers; src/util.c names src/legacy.h on a
// "# include" line; oldview/ is a view made earlier.
const std::vector<std::string> kViewTreeList = {"config/build.h",
                                                "include/proj/api.h",
                                                "include/proj/types.h",
                                                "libc/include/sys/cdefs.h",
                                                "libc/include/sys/types.h",
                                                "libc/misc/time.c",
                                                "libc/port/io.c",
                                                "libc/port/sys/types.h",
                                                "progA/main.c",
                                                "progA/symtab.h",
                                                "progB/main.cpp",
                                                "progB/symtab.h",
                                                "src/legacy.h",
                                                "src/main.c",
                                                "src/util.c",
                                                "src/util.h",
                                                "sub/a.c",
                                                "sub/flags.h",
                                                "third/zlite/zconf.h",
                                                "third/zlite/zlite.h",
                                                "tools/gen.cpp",
                                                "tools/sub/flags.h",
                                                "tools/util.h"};

const std::string kViewTreeMessages =
    "incdeps-view: searched (4): include libc/include third/zlite .\n"
    "incdeps-view: 23 files to run, 11 with names rewritten; 5 names not in the tree (4 <...>, 1 \"...\")\n"
    "incdeps-view: 1 \"# include\" line read as includes\n"
    "incdeps-view: oldview: a view, not walked into\n";

TEST(ViewTest, TheRecipeGivesEachIncludeItsFileUnderTheTreesPaths) {
  TempDir dir;
  const ShellRun shell = runBash(dir.path().string(), recipeFor("\"$FIXTURES/view_tree\""));
  EXPECT_EQ(shell.err, kViewTreeMessages);
  EXPECT_EQ(shell.out, "");
  EXPECT_EQ(shell.status, 0);
  EXPECT_EQ(readAll(dir.file("names")), nulEnded(kViewTreeList));
  EXPECT_EQ(readAll(dir.file("report.txt")), kViewTreeReport);
  EXPECT_EQ(readAll(dir.file("view/.incdeps/includes")), kViewTreeIncludes);
  EXPECT_EQ(readAll(dir.file("view/.incdeps/files")), kViewTreeFiles);
  // A file whose names all stay is a link to it; another is its copy with
  // the names its includes get.
  EXPECT_EQ(fs::read_symlink(dir.file("view/src/legacy.h")), fs::path(kFixtures) / "view_tree/src/legacy.h");
  EXPECT_EQ(fs::read_symlink(dir.file("view/sub/a.c")), fs::path(kFixtures) / "view_tree/sub/a.c");
  EXPECT_EQ(readAll(dir.file("view/src/main.c")),
            "#include \"include/proj/api.h\"\n#include \"src/util.h\"\n#include <third/zlite/zlite.h>\n"
            "#include \"config/build.h\"\n#include \"version.h\"\n#include <stdio.h>\n\nint main(void) { "
            "return 0; }\n");
}

TEST(ViewTest, TheQueryTakesDirectIncludesAndSizesFromTheViewItRan) {
  // libc/misc/time.c names both sys/types.h and sys/cdefs.h, and sys/types.h
  // also names sys/cdefs.h: from the report alone the chain to cdefs.h goes
  // through types.h; the view's records know the direct include. Bytes are
  // the files' own sizes as the view recorded them; names not in the tree
  // have none.
  struct Case {
    std::string query;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"why libc/misc/time.c libc/include/sys/cdefs.h -r report.txt --view view",
       "libc/misc/time.c\nlibc/include/sys/cdefs.h\n"},
      {"why libc/misc/time.c libc/include/sys/cdefs.h -r report.txt",
       "libc/misc/time.c\nlibc/include/sys/types.h\nlibc/include/sys/cdefs.h\n"},
      {"why tools/gen.cpp stdint.h -r report.txt --view view",
       "tools/gen.cpp\ninclude/proj/api.h\ninclude/proj/types.h\nstdint.h\n"},
      {"costs --format tsv -r report.txt --view view",
       "includers\tfiles\town_bytes\ttransitive_bytes\ttotal_bytes\tname\n"
       "2\t3\t24\t44\t88\tinclude/proj/api.h\n"
       "2\t3\t24\t44\t88\tsrc/util.h\n"
       "3\t2\t20\t20\t60\tinclude/proj/types.h\n"
       "1\t2\t23\t45\t45\tlibc/include/sys/types.h\n"
       "1\t2\t19\t40\t40\tthird/zlite/zlite.h\n"
       "1\t3\t33\t33\t33\tprogB/symtab.h\n"
       "1\t1\t22\t22\t22\tlibc/include/sys/cdefs.h\n"
       "1\t1\t21\t21\t21\tlibc/port/sys/types.h\n"
       "1\t1\t21\t21\t21\tthird/zlite/zconf.h\n"
       "1\t1\t21\t21\t21\ttools/sub/flags.h\n"
       "1\t2\t18\t18\t18\ttools/util.h\n"
       "1\t1\t17\t17\t17\tsrc/legacy.h\n"
       "1\t1\t16\t16\t16\tconfig/build.h\n"
       "1\t1\t16\t16\t16\tsub/flags.h\n"
       "1\t1\t15\t15\t15\tprogA/symtab.h\n"
       "1\t1\t-\t0\t0\tmap\n"
       "3\t1\t-\t0\t0\tstdint.h\n"
       "2\t1\t-\t0\t0\tstdio.h\n"
       "2\t1\t-\t0\t0\tvector\n"
       "1\t1\t-\t0\t0\tversion.h\n"},
      {"json -r report.txt --view view | grep -F '\"name\": \"libc/misc/time.c\"'",
       "  {\"direct\": [\"libc/include/sys/cdefs.h\", \"libc/include/sys/types.h\"], \"includes\": "
       "[\"libc/include/sys/cdefs.h\", \"libc/include/sys/types.h\"], \"name\": \"libc/misc/time.c\", "
       "\"read\": true, \"size\": 46},\n"},
  };
  TempDir dir;
  ASSERT_EQ(runBash(dir.path().string(), recipeFor("\"$FIXTURES/view_tree\"")).status, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const ShellRun shell = runBash(dir.path().string(), "incdeps-query " + c.query);
    EXPECT_EQ(shell.err, "");
    EXPECT_EQ(shell.out, c.out);
    EXPECT_EQ(shell.status, 0);
  }
  // The records that incdeps-tree writes answer the same, from its own report.
  ASSERT_EQ(runBash(dir.path().string(), "incdeps-tree --records records \"$FIXTURES/view_tree\" > tree.txt")
                .status,
            0);
  for (const Case& c : cases) {
    std::string query = c.query;
    query.replace(query.find("report.txt"), 10, "tree.txt");
    if (const std::size_t view = query.find("--view view"); view != std::string::npos) {
      query.replace(view, 11, "--records records");
    }
    SCOPED_TRACE(query);
    const ShellRun shell = runBash(dir.path().string(), "incdeps-query " + query);
    EXPECT_EQ(shell.err, "");
    EXPECT_EQ(shell.out, c.out);
    EXPECT_EQ(shell.status, 0);
  }
}

TEST(ViewTest, CompareWithGccPutsEachMissDownToItsCauseAndCountsWrongFiles) {
  // With the directories the view found, gcc finds 19 headers for the eight
  // sources, and incdeps lists them all, the one on the "# include" line
  // too. Built with the port's directory first, libc/misc/time.c gets the
  // port's sys/types.h, which the view gives no includer of time.c: a
  // wrong-file include that no message of the view names, and the
  // comparison fails.
  TempDir dir;
  if (runBash(dir.path().string(), "command -v gcc && command -v g++").status != 0) {
    GTEST_SKIP() << "no gcc and g++ here";
  }
  const std::string compare = (fs::path(INCDEPS_VIEW).parent_path() / "compare-with-gcc").string();
  std::string recipe = recipeFor("\"$FIXTURES/view_tree\"");
  recipe.replace(recipe.find("> names"), 7, "> names 2> messages");
  struct Case {
    std::string flags;
    std::string out;
    int status;
  };
  const std::string found = "--flags '=-Iinclude -Ithird/zlite -Ilibc/include -I.'";
  const std::vector<Case> cases = {
      {found,
       "sources: 8\n"
       "headers gcc found in the tree: 19\n"
       "listed by incdeps: 19 (recall 100.0%)\n"
       "wrong-file includes: 0 (reported 0, silent 0)\n"
       "system headers given a tree file: 0 (reported 0, silent 0)\n"
       "recall with the other forms aside: 100.0%\n",
       0},
      {found + " --flags 'libc/=-Ilibc/port -Ilibc/include'",
       "libc/misc/time.c: libc/port/sys/types.h: another file, silent (libc/misc/time.c:1)\n"
       "libc/misc/time.c: \"sys/types.h\": gcc libc/port/sys/types.h, the view libc/include/sys/types.h "
       "(silent)\n"
       "sources: 8\n"
       "headers gcc found in the tree: 19\n"
       "listed by incdeps: 18 (recall 94.7%)\n"
       "missed, another file, silent: 1\n"
       "wrong-file includes: 1 (reported 0, silent 1)\n"
       "system headers given a tree file: 0 (reported 0, silent 0)\n"
       "recall with the other forms aside: 94.7%\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    TempDir run;
    const ShellRun shell =
        runBash(run.path().string(), recipe + "'" + compare + "' --misses --view-messages messages " +
                                         c.flags + " \"$FIXTURES/view_tree\" view report.txt 2>&1");
    EXPECT_EQ(shell.out, c.out);
    EXPECT_EQ(shell.status, c.status);
  }
}

TEST(ViewTest, FoundOrGivenTheIncludeDirectoriesGiveOneReport) {
  struct Case {
    std::string view;  // the first line of the recipe, run in the tree
    std::string messages;
  };
  const std::vector<Case> cases = {
      {"incdeps-view ../view . > ../names", "incdeps-view: searched (2): include bfd\n"},
      {"incdeps-view -I binutils -Iinclude -I bfd ../view . > ../names",
       "incdeps-view: given: binutils include bfd\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    TempDir dir;
    fs::copy(kFixtures + "/include_dirs", dir.path() / "tree", fs::copy_options::recursive);
    const ShellRun shell = runBash(dir.file("tree"), c.view +
                                                         "\ncd .. && mapfile -d '' -t names < names && "
                                                         "(cd view && incdeps \"${names[@]}\") > report.txt");
    EXPECT_EQ(shell.err,
              c.messages +
                  "incdeps-view: 10 files to run, 7 with names rewritten; 4 names not in the tree (3 "
                  "<...>, 1 \"...\")\n");
    EXPECT_EQ(shell.status, 0);
    EXPECT_EQ(readAll(dir.file("report.txt")), kIncludeDirsReport);
    EXPECT_EQ(fs::read_symlink(dir.file("view/include/symcat.h")), dir.path() / "tree/include/symcat.h");
  }
}

// Names as real trees have them, and views named as users name them: the
// recipe's report must name every file whole, and the view must never hold
// itself.
TEST(ViewTest, EveryByteInNamesAndInTheViewsName) {
  struct Case {
    std::string what;
    std::string command;  // run in a copy of view_tree, with $view set
    std::string view;     // the view's name
  };
  const std::vector<Case> cases = {
      // A -path pattern made of this name matches v1/, not itself: the view
      // walked into itself once.
      {"glob characters, inside the tree", "incdeps-view \"$view\" . > ../names", "v[1]"},
      {"a star, inside a searched directory", "incdeps-view \"$view\" . > ../names", "src/*"},
      {"a blank, a line feed and a leading dash", "incdeps-view -- \"$view\" . > ../names", "-v w\nx"},
      {"given as a directory too", "incdeps-view -I include -I \"$view\" \"$view/out\" . > ../names",
       "in[c]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::copy(kFixtures + "/view_tree", dir.path() / "tree", fs::copy_options::recursive);
    std::string command = "view='" + c.view + "'\n";
    if (c.what == "given as a directory too") {
      command += "mkdir -- \"$view\"\n";
    }
    const std::string view = c.what == "given as a directory too" ? c.view + "/out" : c.view;
    command += c.command + "\nmapfile -d '' -t names < ../names && (cd -- '" + view +
               "' && incdeps \"${names[@]}\") > ../report.txt";
    const ShellRun shell = runBash(dir.file("tree"), command);
    EXPECT_EQ(shell.status, 0) << shell.err;
    EXPECT_EQ(readAll(dir.file("names")), nulEnded(kViewTreeList));
    EXPECT_EQ(readAll(dir.file("report.txt")), kViewTreeReport);
    // The view holds the tree's files and its records, and never itself.
    std::vector<std::string> held;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "tree" / view)) {
      if (!entry.is_directory()) {
        held.push_back(entry.path().lexically_relative(dir.path() / "tree" / view).string());
      }
    }
    EXPECT_EQ(held.size(), kViewTreeList.size() + 2);
  }
}

TEST(ViewTest, NamesThatHoldAnyByte) {
  // Sources and headers whose names hold a blank, a line feed, glob
  // characters and a leading dash, in an include directory whose name has
  // glob characters; each is named whole in the list and in the report.
  TempDir dir;
  const fs::path tree = dir.path() / "tree";
  fs::create_directories(tree / "odd");
  fs::create_directories(tree / "inc[1]");
  writeFile((tree / "odd" / "-main.c").string(),
            "#include \"a b.h\"\n#include \"[ab].h\"\n#include <-dash.h>\n");
  writeFile((tree / "odd" / "a b.h").string(), "#include <stdio.h>\n");
  writeFile((tree / "odd" / "[ab].h").string(), "#include \"a b.h\"\n");
  writeFile((tree / "odd" / "two\nlines.c").string(), "#include \"-dash.h\"\n");
  writeFile((tree / "inc[1]" / "-dash.h").string(), "");
  const ShellRun shell =
      runBash(dir.path().string(),
              "incdeps-view -I 'tree/inc[1]' view tree > names\n"
              "mapfile -d '' -t names < names && (cd view && incdeps \"${names[@]}\") > report.txt");
  EXPECT_EQ(
      shell.err,
      "incdeps-view: given: inc[1]\n"
      "incdeps-view: 5 files to run, 3 with names rewritten; 1 name not in the tree (1 <...>, 0 \"...\")\n");
  EXPECT_EQ(shell.status, 0);
  EXPECT_EQ(readAll(dir.file("names")),
            nulEnded({"inc[1]/-dash.h", "odd/-main.c", "odd/[ab].h", "odd/a b.h", "odd/two\nlines.c"}));
  EXPECT_EQ(readAll(dir.file("report.txt")),
            "File odd/-main.c includes: \n     odd/[ab].h;\n     odd/a b.h;\n     stdio.h;\n     "
            "inc[1]/-dash.h;\n\n"
            "File odd/two\nlines.c includes: \n     inc[1]/-dash.h;\n\n"
            "File odd/[ab].h includes: \n     odd/a b.h;\n     stdio.h;\n\n"
            "File odd/a b.h includes: \n     stdio.h;\n\n"
            "File inc[1]/-dash.h includes: \n\n");
}

TEST(ViewTest, LinkedDirectoriesDirectoriesNamedLikeSourcesAndLoops) {
  // lib/ is a link to a directory outside the tree, app/gen.c/ a
  // directory, app/up a link back to the tree's root: the files behind
  // lib/ are the tree's, under lib/, gen.c is no source, and the loop adds
  // no file.
  TempDir dir;
  const fs::path tree = dir.path() / "tree";
  fs::create_directories(tree / "app");
  fs::copy(kFixtures + "/rooted/app", tree / "app", fs::copy_options::recursive);
  fs::create_directory(dir.path() / "elsewhere");
  fs::copy(kFixtures + "/rooted/lib", dir.path() / "elsewhere" / "lib", fs::copy_options::recursive);
  fs::create_directory_symlink("../elsewhere/lib", tree / "lib");
  fs::create_directories(tree / "app" / "gen.c");
  writeFile((tree / "app" / "gen.c" / "README").string(), "test inputs\n");
  fs::create_directory_symlink("..", tree / "app" / "up");
  const ShellRun shell =
      runBash(dir.path().string(),
              "incdeps-view view tree > names\n"
              "mapfile -d '' -t names < names && (cd view && incdeps \"${names[@]}\") > report.txt");
  EXPECT_EQ(
      shell.err,
      "incdeps-view: searched (1): .\n"
      "incdeps-view: 5 files to run, 0 with names rewritten; 2 names not in the tree (2 <...>, 0 \"...\")\n");
  EXPECT_EQ(shell.status, 0);
  EXPECT_EQ(readAll(dir.file("names")),
            nulEnded({"app/cli.h", "app/main.c", "lib/list.c", "lib/list.h", "lib/strings.h"}));
  // The report of the first recipe of doc/recipes.md, run from the root.
  EXPECT_EQ(
      readAll(dir.file("report.txt")),
      "File app/main.c includes: \n     app/cli.h;\n     lib/strings.h;\n     stdio.h;\n     lib/list.h;\n"
      "     stddef.h;\n\n"
      "File app/cli.h includes: \n     lib/strings.h;\n     lib/list.h;\n     stddef.h;\n\n"
      "File lib/strings.h includes: \n     lib/list.h;\n     stddef.h;\n\n"
      "File lib/list.c includes: \n     lib/list.h;\n     stddef.h;\n\n"
      "File lib/list.h includes: \n     stddef.h;\n\n");
  EXPECT_EQ(fs::read_symlink(dir.file("view/lib/list.h")), dir.path() / "elsewhere/lib/list.h");
}

TEST(ViewTest, AGivenDirectoryInsideTheTreeKeepsTheTreesNames) {
  // main.c names a/x.h from the root and, through -I a, as <x.h>: one file,
  // under its one path. a/up links back to the root, above the given
  // directory too: it adds no file.
  TempDir dir;
  fs::create_directories(dir.path() / "tree" / "a");
  writeFile(dir.file("tree/a/x.h"), "#include <stddef.h>\n");
  writeFile(dir.file("tree/main.c"), "#include \"a/x.h\"\n#include <x.h>\n");
  fs::create_directory_symlink("..", dir.path() / "tree" / "a" / "up");
  const ShellRun shell =
      runBash(dir.path().string(),
              "incdeps-view -I tree/a view tree > names\n"
              "mapfile -d '' -t names < names && (cd view && incdeps \"${names[@]}\") > report.txt");
  EXPECT_EQ(
      shell.err,
      "incdeps-view: given: a\n"
      "incdeps-view: 2 files to run, 1 with names rewritten; 1 name not in the tree (1 <...>, 0 \"...\")\n");
  EXPECT_EQ(shell.status, 0);
  EXPECT_EQ(readAll(dir.file("names")), nulEnded({"a/x.h", "main.c"}));
  EXPECT_EQ(readAll(dir.file("report.txt")),
            "File main.c includes: \n     a/x.h;\n     stddef.h;\n\n"
            "File a/x.h includes: \n     stddef.h;\n\n");
  EXPECT_EQ(readAll(dir.file("view/main.c")), "#include \"a/x.h\"\n#include <a/x.h>\n");
}

TEST(ViewTest, WrongArgumentsAndViewsThatCannotBeMade) {
  struct Case {
    std::string command;
    std::string out;  // standard output, then standard error
    int status;
  };
  const std::string usage =
      "usage: incdeps-view [-p BUILD] [-I DIR]... [-include FILE]... [--system DIR]... [--no-system] [--] "
      "VIEW TREE\n";
  const std::vector<Case> cases = {
      {"incdeps-view", usage, 2},
      {"incdeps-view view a -p", usage, 2},
      {"incdeps-view view", usage, 2},
      {"incdeps-view view a b", usage, 2},
      {"incdeps-view -k view a", usage, 2},
      {"incdeps-view view a -I", usage, 2},
      {"incdeps-view view missing; s=$?; test -e view || echo no view; exit $s",
       "no view\nincdeps-view: missing: not a directory\n", 2},
      {"incdeps-view -I missing view a", "incdeps-view: missing: not a directory\n", 2},
      {"mkdir view && incdeps-view view a",
       "incdeps-view: cannot make view: File exists (remove it first if it is an old view)\n", 2},
      {"incdeps-view missing/view a", "incdeps-view: cannot make missing/view: No such file or directory\n",
       2},
      {"mkdir a/.incdeps && incdeps-view view a; s=$?; test -e view || echo no view; exit $s",
       "no view\nincdeps-view: a: has .incdeps, where a view keeps its records: no view is made of a view\n",
       2},
      // <x.h> is a/x.h, and <x.h/z.h> is b/x.h/z.h, below a directory of
      // the name of a/x.h: each under its own path.
      {"incdeps-view view a >/dev/null; s=$?; find view | LC_ALL=C sort; cat view/c/main.c; exit $s",
       "view\nview/.incdeps\nview/.incdeps/files\nview/.incdeps/includes\nview/a\nview/a/x.h\nview/b\nview/b/"
       "x.h\n"
       "view/b/x.h/z.h\nview/c\nview/c/main.c\n#include <a/x.h>\n#include <b/x.h/z.h>\n"
       "incdeps-view: searched (2): a b\n"
       "incdeps-view: 3 files to run, 1 with names rewritten; 0 names not in the tree (0 <...>, 0 \"...\")\n",
       0},
      {"incdeps-view --help | head -1", usage, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    TempDir dir;
    fs::create_directories(dir.path() / "a" / "a");
    fs::create_directories(dir.path() / "a" / "b" / "x.h");
    fs::create_directories(dir.path() / "a" / "c");
    writeFile(dir.file("a/a/x.h"), "");
    writeFile(dir.file("a/b/x.h/z.h"), "");
    writeFile(dir.file("a/c/main.c"), "#include <x.h>\n#include <x.h/z.h>\n");
    const ShellRun shell = runBash(dir.path().string(), c.command);
    EXPECT_EQ(shell.out + shell.err, c.out);
    EXPECT_EQ(shell.status, c.status);
  }
}

}  // namespace
#endif
