// incdeps-view, run as the README runs it: it finds a tree's include
// directories, makes the view and writes the names to run; incdeps then
// reads them in the view in one run. The view's messages, its list and the
// report are compared byte for byte, on fixture trees and on trees made at
// run time with names that hold blanks, line feeds, glob characters and a
// leading dash.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <filesystem>
#include <string>
#include <vector>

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

/// A NUL-separated list, as incdeps-view writes it.
std::string nulList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) {
    list += name;
    list += '\0';
  }
  return list;
}

// tests/fixtures/view_tree: headers under include/ named "proj/...", a
// library's headers in third/zlite named <zlite.h>, util.h beside its
// includers in src/ and, another file, in tools/; src/main.c also names
// "../config/build.h", a header not in the tree and system headers, and
// src/util.c names src/legacy.h on a "# include" line, no directive.
const std::vector<std::string> kViewTreeList = {
    "config/build.h", "proj/api.h",   "proj/types.h", "src/legacy.h", "src/main.c", "src/util.c",
    "tools/gen.cpp",  "tools/util.h", "util.h",       "zconf.h",      "zlite.h"};

const std::string kViewTreeMessages =
    "incdeps-view: beside their includers (2): src tools\n"
    "incdeps-view: for the other includes (2): include third/zlite\n"
    "incdeps-view: util.h denotes 2 files: the view gives src/util.h (2 includes); not tools/util.h (1 "
    "include)\n"
    "incdeps-view: 11 names to run; unresolved: 4 names not in the tree (3 <...>, 1 \"...\"), 1 ../ name\n";

// util.h is src/util.h for tools/gen.cpp too, as the view said; the ../
// name and the headers outside the tree are names without a section.
const std::string kViewTreeReport =
    "File config/build.h includes: \n\n"
    "File src/main.c includes: \n     util.h;\n     proj/api.h;\n     zlite.h;\n     ../config/build.h;\n"
    "     version.h;\n     stdio.h;\n     proj/types.h;\n     stdint.h;\n     zconf.h;\n\n"
    "File tools/gen.cpp includes: \n     util.h;\n     proj/api.h;\n     proj/types.h;\n     stdint.h;\n\n"
    "File src/util.c includes: \n     util.h;\n     proj/types.h;\n     stdint.h;\n\n"
    "File src/legacy.h includes: \n\n"
    "File util.h includes: \n     proj/types.h;\n     stdint.h;\n\n"
    "File proj/api.h includes: \n     proj/types.h;\n     stdint.h;\n\n"
    "File zlite.h includes: \n     zconf.h;\n\n"
    "File proj/types.h includes: \n     stdint.h;\n\n"
    "File tools/util.h includes: \n     vector;\n\n"
    "File zconf.h includes: \n\n";

TEST(ViewTest, TheRecipeFindsTheIncludeDirectoriesAndRunsOnce) {
  TempDir dir;
  const ShellRun shell = runBash(dir.path().string(), recipeFor("\"$FIXTURES/view_tree\""));
  EXPECT_EQ(shell.err, kViewTreeMessages);
  EXPECT_EQ(shell.out, "");
  EXPECT_EQ(shell.status, 0);
  EXPECT_EQ(readAll(dir.file("names")), nulList(kViewTreeList));
  EXPECT_EQ(readAll(dir.file("report.txt")), kViewTreeReport);
  EXPECT_EQ(fs::read_symlink(dir.file("view/util.h")), fs::path(kFixtures) / "view_tree/src/util.h");
  EXPECT_EQ(fs::read_symlink(dir.file("view/tools/util.h")), fs::path(kFixtures) / "view_tree/tools/util.h");
  EXPECT_EQ(fs::read_symlink(dir.file("view/zlite.h")),
            fs::path(kFixtures) / "view_tree/third/zlite/zlite.h");
}

TEST(ViewTest, CompareWithGccPutsEachMissDownToItsCause) {
  // gcc, given the two include directories, finds 12 headers for the three
  // sources; incdeps misses the one behind the ../ name, the one on the
  // "# include" line and tools/util.h, which the view said it gives as
  // src/util.h.
  TempDir dir;
  if (runBash(dir.path().string(), "command -v gcc && command -v g++").status != 0) {
    GTEST_SKIP() << "no gcc and g++ here";
  }
  const std::string compare = (fs::path(INCDEPS_VIEW).parent_path() / "compare-with-gcc").string();
  std::string recipe = recipeFor("\"$FIXTURES/view_tree\"");
  recipe.replace(recipe.find("> names"), 7, "> names 2> messages");
  // Without the view's messages the other file is a silent one, and the
  // comparison fails.
  struct Case {
    std::string messages;
    std::string cause;
    int status;
  };
  const std::vector<Case> cases = {
      {"--view-messages messages", "another file, reported", 0},
      {"", "another file, silent", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.messages);
    TempDir run;
    const ShellRun shell = runBash(run.path().string(), recipe + "'" + compare + "' --misses " + c.messages +
                                                            " --flags '=-Iinclude -Ithird/zlite' "
                                                            "\"$FIXTURES/view_tree\" view report.txt 2>&1");
    EXPECT_EQ(shell.out,
              "src/main.c: config/build.h: ../ name (src/main.c:4)\n"
              "src/util.c: src/legacy.h: # include (src/util.c:2)\n"
              "tools/gen.cpp: tools/util.h: " +
                  c.cause +
                  " (tools/gen.cpp:1)\n"
                  "sources: 3\n"
                  "headers gcc found in the tree: 12\n"
                  "listed by incdeps: 9 (recall 75.0%)\n"
                  "missed, # include: 1\n"
                  "missed, ../ name: 1\n"
                  "missed, " +
                  c.cause +
                  ": 1\n"
                  "recall with the \"# include\" lines aside: 81.8%\n");
    EXPECT_EQ(shell.status, c.status);
  }
}

// binutils' layout: objdump.c in binutils/ includes "bucomm.h" beside it,
// "bfd.h" from bfd/ and "elf/common.h" from include/; bfd/ has a sysdep.h
// of its own. Found from the includes, the directories are those of
// objdump's `-I. -I../include -I../bfd`, in that order, and the report is
// the one that giving them gives.
const std::string kIncludeDirsReport =
    "File binutils/objdump.c includes: \n     bfd.h;\n     sysdep.h;\n     bucomm.h;\n     symcat.h;\n"
    "     ansidecl.h;\n     elf/common.h;\n     stddef.h;\n     stdio.h;\n     stdarg.h;\n     "
    "elf/external.h;\n"
    "     config.h;\n\n"
    "File bfd/sysdep.h includes: \n     libiberty.h;\n     ansidecl.h;\n     stddef.h;\n\n"
    "File libiberty.h includes: \n     ansidecl.h;\n     stddef.h;\n\n"
    "File bfd.h includes: \n     symcat.h;\n     ansidecl.h;\n     stddef.h;\n\n"
    "File sysdep.h includes: \n     ansidecl.h;\n     stddef.h;\n     config.h;\n\n"
    "File bucomm.h includes: \n     ansidecl.h;\n     stddef.h;\n     stdarg.h;\n\n"
    "File symcat.h includes: \n\n"
    "File ansidecl.h includes: \n     stddef.h;\n\n"
    "File elf/common.h includes: \n     elf/external.h;\n\n"
    "File elf/external.h includes: \n\n";

TEST(ViewTest, FoundOrGivenTheIncludeDirectoriesGiveOneReport) {
  struct Case {
    std::string view;  // the first line of the recipe, run in the tree
    std::string messages;
  };
  const std::vector<Case> cases = {
      {"incdeps-view ../view . > ../names",
       "incdeps-view: beside their includers (2): binutils include\n"
       "incdeps-view: for the other includes (1): bfd\n"},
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
    EXPECT_EQ(shell.err, c.messages +
                             "incdeps-view: 10 names to run; unresolved: 4 names not in the tree (3 <...>, 1 "
                             "\"...\"), 0 ../ names\n");
    EXPECT_EQ(shell.status, 0);
    EXPECT_EQ(readAll(dir.file("report.txt")), kIncludeDirsReport);
    EXPECT_EQ(fs::read_symlink(dir.file("view/sysdep.h")), dir.path() / "tree/binutils/sysdep.h");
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
    EXPECT_EQ(readAll(dir.file("names")), nulList(kViewTreeList));
    EXPECT_EQ(readAll(dir.file("report.txt")), kViewTreeReport);
    std::vector<std::string> links;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "tree" / view)) {
      if (entry.is_symlink()) {
        links.push_back(entry.path().lexically_relative(dir.path() / "tree" / view).string());
      }
    }
    EXPECT_EQ(links.size(), kViewTreeList.size());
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
      "incdeps-view: beside their includers (1): odd\n"
      "incdeps-view: 5 names to run; unresolved: 1 name not in the tree (1 <...>, 0 \"...\"), 0 ../ names\n");
  EXPECT_EQ(shell.status, 0);
  EXPECT_EQ(readAll(dir.file("names")),
            nulList({"-dash.h", "[ab].h", "a b.h", "odd/-main.c", "odd/two\nlines.c"}));
  EXPECT_EQ(readAll(dir.file("report.txt")),
            "File odd/-main.c includes: \n     [ab].h;\n     a b.h;\n     stdio.h;\n     -dash.h;\n\n"
            "File [ab].h includes: \n     a b.h;\n     stdio.h;\n\n"
            "File a b.h includes: \n     stdio.h;\n\n"
            "File odd/two\nlines.c includes: \n     -dash.h;\n\n"
            "File -dash.h includes: \n\n");
}

TEST(ViewTest, LinkedDirectoriesDirectoriesNamedLikeSourcesAndLoops) {
  // lib/ is a link to a directory outside the tree, app/gen.c/ a
  // directory, app/up a link back to the tree's root: the files behind
  // lib/ are the tree's, gen.c is no source, and the loop is said and left.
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
      "incdeps-view: for the other includes (1): .\n"
      "incdeps-view: 5 names to run; unresolved: 2 names not in the tree (2 <...>, 0 \"...\"), 0 ../ names\n"
      "incdeps-view: app/up: a loop of links, not walked into\n");
  EXPECT_EQ(shell.status, 0);
  // The report of the first recipe of doc/recipes.md, run from the root.
  EXPECT_EQ(
      readAll(dir.file("report.txt")),
      "File app/main.c includes: \n     app/cli.h;\n     lib/strings.h;\n     stdio.h;\n     lib/list.h;\n"
      "     stddef.h;\n\n"
      "File app/cli.h includes: \n     lib/strings.h;\n     lib/list.h;\n     stddef.h;\n\n"
      "File lib/strings.h includes: \n     lib/list.h;\n     stddef.h;\n\n"
      "File lib/list.c includes: \n     lib/list.h;\n     stddef.h;\n\n"
      "File lib/list.h includes: \n     stddef.h;\n\n");
  EXPECT_EQ(fs::read_symlink(dir.file("view/lib/list.h")), tree / "lib/list.h");
}

TEST(ViewTest, AGivenDirectoryInsideTheTreeKeepsTheTreesNames) {
  // main.c names a/x.h from the root and, through -I a, as <x.h>: one file
  // under two names, each in the list. a/up links back to the root, which
  // is above the given directory too: walked from either, it is a loop.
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
      "incdeps-view: beside their includers (1): .\n"
      "incdeps-view: 1 file is included under more than one name; each name is in the list\n"
      "incdeps-view: 3 names to run; unresolved: 1 name not in the tree (1 <...>, 0 \"...\"), 0 ../ names\n"
      "incdeps-view: a/up: a loop of links, not walked into\n");
  EXPECT_EQ(shell.status, 0);
  EXPECT_EQ(readAll(dir.file("names")), nulList({"a/x.h", "main.c", "x.h"}));
  EXPECT_EQ(readAll(dir.file("report.txt")),
            "File main.c includes: \n     a/x.h;\n     x.h;\n     stddef.h;\n\n"
            "File a/x.h includes: \n     stddef.h;\n\n"
            "File x.h includes: \n     stddef.h;\n\n");
}

TEST(ViewTest, WrongArgumentsAndViewsThatCannotBeMadeWhole) {
  struct Case {
    std::string command;
    std::string out;  // standard output, then standard error
    int status;
  };
  const std::string usage = "usage: incdeps-view [-I DIR]... [--] VIEW TREE\n";
  const std::vector<Case> cases = {
      {"incdeps-view", usage, 2},
      {"incdeps-view view", usage, 2},
      {"incdeps-view view a b", usage, 2},
      {"incdeps-view -k view a", usage, 2},
      {"incdeps-view view a -I", usage, 2},
      {"incdeps-view view missing; s=$?; test -e view || echo no view; exit $s",
       "no view\nincdeps-view: missing: not a directory\n", 2},
      {"incdeps-view -I missing view a", "incdeps-view: missing: not a directory\n", 2},
      {"mkdir view && incdeps-view view a",
       "incdeps-view: cannot make view: File exists (remove it first if it is an old view)\n", 2},
      // "x.h" is a/x.h, and "x.h/z.h" needs a directory x.h in the view:
      // the rest is still linked, and the run says it was not all.
      {"incdeps-view view a >/dev/null; s=$?; find view | LC_ALL=C sort; exit $s",
       "view\nview/c\nview/c/main.c\nview/x.h\n"
       "incdeps-view: for the other includes (2): a b\n"
       "incdeps-view: 3 names to run; unresolved: 0 names not in the tree (0 <...>, 0 \"...\"), 0 ../ names\n"
       "incdeps-view: x.h/z.h: not linked: x.h is a file of the view\n",
       1},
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
