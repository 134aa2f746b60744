// The recipes of doc/recipes.md for running on a whole tree without a view,
// on fixture trees laid out like the projects they are for; its queries of
// a report with grep and awk, beside incdeps-query's; the README's
// incdeps-query commands; and the points of the contract that users rely on
// when they read the report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "run_support.h"
#include "shell_support.h"

namespace {

const std::string kFixtures = INCDEPS_FIXTURES;

// Includes written relative to the project's root: app/main.c says
// "lib/list.h", so the names must be given as the root sees them.
const std::string kRootedReport =
    "File app/main.c includes: \n     app/cli.h;\n     lib/strings.h;\n     stdio.h;\n     lib/list.h;\n"
    "     stddef.h;\n\n"
    "File app/cli.h includes: \n     lib/strings.h;\n     lib/list.h;\n     stddef.h;\n\n"
    "File lib/strings.h includes: \n     lib/list.h;\n     stddef.h;\n\n"
    "File lib/list.c includes: \n     lib/list.h;\n     stddef.h;\n\n"
    "File lib/list.h includes: \n     stddef.h;\n\n";

// Headers under include/ (one without an extension) named as the directives
// name them, sources named from there as ../src/...
const std::string kCxxReport =
    "File ../src/main.cpp includes: \n     geo/shape.hh;\n     geo/point.hpp;\n     geo/config;\n"
    "     vector;\n     cstdint;\n     iostream;\n     cmath;\n\n"
    "File ../src/shape.cc includes: \n     geo/shape.hh;\n     geo/point.hpp;\n     geo/config;\n"
    "     vector;\n     cstdint;\n     cmath;\n\n"
    "File geo/shape.hh includes: \n     geo/point.hpp;\n     geo/config;\n     vector;\n     cstdint;\n"
    "     cmath;\n\n"
    "File geo/point.hpp includes: \n     geo/config;\n     cstdint;\n     cmath;\n\n"
    "File geo/config includes: \n     cstdint;\n\n";

// The kernel's layout, run the way the benchmark runs it. "sched.h" beside
// core.c is not looked up there: it stays a name of its own.
const std::string kKernelReport =
    "File ../drivers/net/dummy.c includes: \n     linux/kernel.h;\n     linux/list.h;\n     "
    "linux/types.h;\n\n"
    "File ../kernel/sched/core.c includes: \n     linux/kernel.h;\n     linux/list.h;\n     linux/types.h;\n"
    "     sched.h;\n\n"
    "File linux/kernel.h includes: \n     linux/list.h;\n     linux/types.h;\n\n"
    "File linux/list.h includes: \n     linux/types.h;\n\n"
    "File linux/types.h includes: \n\n";

struct Recipe {
  std::string directory;           // where the recipe is run, under the fixtures
  std::string command;             // as doc/recipes.md writes it
  std::vector<std::string> names;  // what the shell hands to incdeps
  const std::string* report;
};

const std::vector<Recipe>& recipes() {
  static const std::vector<Recipe> all = {
      {"rooted",
       "incdeps $(find -L . -type f -name '*.[ch]' | sed 's|^\\./||' | sort)",
       {"app/cli.h", "app/main.c", "lib/list.c", "lib/list.h", "lib/strings.h"},
       &kRootedReport},
      {"rooted",
       "incdeps $(find -L . -type f -name '*.[ch]' -printf '%P\\n' | sort)",
       {"app/cli.h", "app/main.c", "lib/list.c", "lib/list.h", "lib/strings.h"},
       &kRootedReport},
      {"cxx/include",
       "incdeps $(find -L . -type f | sed 's|^\\./||' | sort) $(find -L ../src -type f | sort)",
       {"geo/config", "geo/point.hpp", "geo/shape.hh", "../src/main.cpp", "../src/shape.cc"},
       &kCxxReport},
      {"kernel/include",
       "incdeps $(find -L . -type f -name '*.h' | sed 's|^\\./||' | sort) "
       "$(cd .. && find -L . -path ./include -prune -o -type f -name '*.c' -print | sed 's|^\\./|../|' | "
       "sort)",
       {"linux/kernel.h", "linux/list.h", "linux/types.h", "../drivers/net/dummy.c",
        "../kernel/sched/core.c"},
       &kKernelReport},
  };
  return all;
}

TEST(RecipesTest, NamesAsTheDirectivesWriteThemGiveTheWholeClosure) {
  for (const Recipe& recipe : recipes()) {
    SCOPED_TRACE(recipe.command);
    const RunResult run = runIncdeps(recipe.names, kFixtures + "/" + recipe.directory);
    EXPECT_EQ(run.out, *recipe.report);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}

#ifndef _WIN32
namespace fs = std::filesystem;

/// Runs `command` with `shell` in `directory`; returns standard output and
/// standard error together.
std::string runShell(const std::string& directory, const std::string& command, int* status,
                     const std::string& shell = "sh") {
  const ShellRun run = runScript(directory, command, shell, true);
  *status = run.status;
  return run.out;
}

TEST(RecipesTest, TheShellRecipesAsWritten) {
  for (const Recipe& recipe : recipes()) {
    SCOPED_TRACE(recipe.command);
    int status = -1;
    EXPECT_EQ(runShell(kFixtures + "/" + recipe.directory, recipe.command, &status), *recipe.report);
    EXPECT_EQ(status, 0);
  }
}

TEST(RecipesTest, TheGitRecipe) {
  const std::string directory = kFixtures + "/rooted";
  int status = -1;
  const std::string listed = runShell(directory, "git ls-files '*.[ch]'", &status);
  if (status != 0 || listed.empty()) {
    GTEST_SKIP() << "the fixtures are not in a git work tree here";
  }
  EXPECT_EQ(runShell(directory, "incdeps $(git ls-files '*.[ch]')", &status), kRootedReport);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(runShell(kFixtures + "/cxx/include", "incdeps $(git ls-files) $(git ls-files ../src)", &status),
            kCxxReport);
  EXPECT_EQ(status, 0);
}

// The rooted tree as real trees have it, made at run time so that no
// checkout has to hold a link or a directory named like a source: lib/ is
// a symbolic link to a directory outside the tree, app/gen.c/ a directory
// (gcc has such), and, with `blank`, app/old main.c a name with a blank.
// Returns the directory to run in.
std::string awkwardTree(const TempDir& dir, bool linkedLib, bool blank) {
  const fs::path tree = dir.path() / "tree";
  fs::create_directories(tree / "app" / "gen.c");
  writeFile((tree / "app" / "gen.c" / "README").string(), "test inputs\n");
  fs::copy(kFixtures + "/rooted/app", tree / "app", fs::copy_options::recursive);
  if (linkedLib) {
    fs::create_directory(dir.path() / "elsewhere");
    fs::copy(kFixtures + "/rooted/lib", dir.path() / "elsewhere" / "lib", fs::copy_options::recursive);
    fs::create_directory_symlink("../elsewhere/lib", tree / "lib");
  } else {
    fs::copy(kFixtures + "/rooted/lib", tree / "lib", fs::copy_options::recursive);
  }
  if (blank) {
    writeFile((tree / "app" / "old main.c").string(), "#include \"app/cli.h\"\n#include <stdio.h>\n");
  }
  return tree.string();
}

// The rooted report with app/old main.c, read whole.
const std::string kBlankReport =
    "File app/main.c includes: \n     app/cli.h;\n     lib/strings.h;\n     stdio.h;\n     lib/list.h;\n"
    "     stddef.h;\n\n"
    "File app/old main.c includes: \n     app/cli.h;\n     lib/strings.h;\n     stdio.h;\n     lib/list.h;\n"
    "     stddef.h;\n\n"
    "File app/cli.h includes: \n     lib/strings.h;\n     lib/list.h;\n     stddef.h;\n\n"
    "File lib/strings.h includes: \n     lib/list.h;\n     stddef.h;\n\n"
    "File lib/list.c includes: \n     lib/list.h;\n     stddef.h;\n\n"
    "File lib/list.h includes: \n     stddef.h;\n\n";

TEST(RecipesTest, TheFindRecipesOnALinkedDirectoryAndADirectoryNamedLikeASource) {
  // Without -type f, app/gen.c is named and cannot be opened; without -L,
  // nothing under lib/ is listed.
  for (const Recipe& recipe : recipes()) {
    if (recipe.directory != "rooted") {
      continue;
    }
    SCOPED_TRACE(recipe.command);
    TempDir dir;
    int status = -1;
    EXPECT_EQ(runShell(awkwardTree(dir, true, false), recipe.command, &status), kRootedReport);
    EXPECT_EQ(status, 0);
  }
}

TEST(RecipesTest, TheRecipesThatKeepNamesWithBlanksWhole) {
  struct Case {
    bool git;  // the names come from git, which lists no file behind a linked directory
    std::string command;
  };
  const std::vector<Case> cases = {
      {false,
       "mapfile -d '' -t names < <(find -L . -type f -name '*.[ch]' -printf '%P\\0' | sort -z); "
       "incdeps \"${names[@]}\""},
      {true, "mapfile -d '' -t names < <(git ls-files -z '*.[ch]'); incdeps \"${names[@]}\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    TempDir dir;
    const std::string tree = awkwardTree(dir, !c.git, true);
    int status = -1;
    if (c.git) {
      const std::string init =
          runShell(tree, "git init -q && git add -A && git ls-files | wc -l", &status, "bash");
      if (status != 0) {
        GTEST_SKIP() << "no git here: " << init;
      }
    }
    EXPECT_EQ(runShell(tree, c.command, &status, "bash"), kBlankReport);
    EXPECT_EQ(status, 0);
  }
}

/// `text` with two blanks taken from the start of every line: a command as
/// a list item of the docs indents it.
std::string unindented(std::string text) {
  for (std::size_t at = 0; (at = text.find("\n  ", at)) != std::string::npos; ++at) {
    text.erase(at + 1, 2);
  }
  return text;
}

// doc/recipes.md's queries of a report, on the example project's report,
// each beside the incdeps-query command that gives the same answer.
TEST(ReportQueriesTest, TheOneLinersGiveTheirAnswersAsTheQueriesDo) {
  struct Case {
    std::string command;
    std::string out;
    std::string query;  // the same answer from incdeps-query
  };
  const std::vector<Case> cases = {
      {"grep -c '^File ' report.txt", "12\n", "incdeps-query list -r report.txt | wc -l | tr -d ' '"},
      {"grep -c 'includes: $' report.txt", "12\n", "incdeps-query list -r report.txt | wc -l | tr -d ' '"},
      {"awk -v name=list.h '/^File /{file = substr($0, 6, length($0) - 16)}\n"
       "  $0 == \"     \" name \";\" {print file}' report.txt",
       "lexer.c\nparser.c\nmain.c\nparser.h\nlexer.h\nutil.h\n",
       "incdeps-query affected list.h -r report.txt | grep -vxF list.h"},
      {"awk '/^File /{read[substr($0, 6, length($0) - 16)] = 1}\n"
       "  /^     /{listed[substr($0, 6, length($0) - 6)] = 1}\n"
       "  END {for (name in listed) if (!(name in read)) print name}' report.txt | sort",
       "debug.h\nstddef.h\nstdint.h\nstdio.h\nstdlib.h\nstring.h\n",
       "incdeps-query list --unread -r report.txt"},
      {"awk '/^File /{file = substr($0, 6, length($0) - 16); n = 0}\n"
       "  /^     /{n++}  /^$/{print n, file}' report.txt",
       "13 lexer.c\n12 parser.c\n14 main.c\n11 parser.h\n11 lexer.h\n4 util.h\n5 log.h\n6 matrix.h\n3 "
       "list.h\n"
       "5 vector.h\n3 platform.h\n1 config.h\n",
       "incdeps-query list -r report.txt"},
      {"awk '/^     /{n[substr($0, 6, length($0) - 6)]++}\n"
       "  END {for (name in n) print n[name], name}' report.txt | sort -k1,1nr -k2 | head -5",
       "12 stddef.h\n11 config.h\n9 stdint.h\n9 stdlib.h\n8 platform.h\n",
       "incdeps-query list --listed -r report.txt | head -5"},
  };
  const std::string doc = unindented(readAll(std::string(INCDEPS_DOCS) + "/recipes.md"));
  TempDir dir;
  fs::copy_file(std::string(INCDEPS_EXAMPLES) + "/expected_report.txt", dir.path() / "report.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_NE(doc.find(c.command), std::string::npos) << "not in doc/recipes.md";
    int status = -1;
    EXPECT_EQ(runShell(dir.path().string(), c.command, &status), c.out);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(runShell(dir.path().string(), c.query, &status), c.out);
    EXPECT_EQ(status, 0);
  }
}

// The README's commands of incdeps-query, on the README's example.
TEST(ReportQueriesTest, TheReadmeCommands) {
  struct Case {
    std::string command;
    std::string out;
  };
  const std::string report = "incdeps list.h util.h main.c > report.txt\n";
  const std::vector<Case> cases = {
      {report + "incdeps-query affected --sources -r report.txt list.h", "main.c\n"},
      {report + "incdeps-query why -r report.txt main.c stdlib.h", "main.c\nutil.h\nlist.h\nstdlib.h\n"},
      {report + "incdeps-query make -r report.txt", "main.o: main.c util.h list.h\nutil.h:\nlist.h:\n"},
      {report + "incdeps-query cycles -r report.txt", ""},
  };
  const std::string readme = readAll(std::string(INCDEPS_DOCS) + "/../README.md");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string last = c.command.substr(c.command.rfind('\n') + 1);
    EXPECT_NE(readme.find(last), std::string::npos) << "not in the README";
    TempDir dir;
    fs::copy(kFixtures + "/overview", dir.path());
    int status = -1;
    EXPECT_EQ(runShell(dir.path().string(), c.command, &status), c.out);
    EXPECT_EQ(status, 0);
  }
  EXPECT_NE(readme.find("incdeps list.h util.h main.c > report.txt\n"), std::string::npos);
}

TEST(ReportQueriesTest, TheReadmeGitCommand) {
  const std::string command =
      "git diff -z --name-only HEAD | xargs -0 -r incdeps-query affected --sources -r report.txt | sort -u";
  EXPECT_NE(readAll(std::string(INCDEPS_DOCS) + "/../README.md").find(command), std::string::npos);
  TempDir dir;
  fs::copy(kFixtures + "/overview", dir.path());
  int status = -1;
  const std::string init =
      runShell(dir.path().string(),
               "git init -q && git add -A && git -c user.name=t -c user.email=t@example.org "
               "commit -qm start && echo ok",
               &status);
  if (status != 0) {
    GTEST_SKIP() << "no git here: " << init;
  }
  const std::string run = "incdeps list.h util.h main.c > report.txt\n";
  EXPECT_EQ(runShell(dir.path().string(), run + command, &status), "");  // nothing changed
  EXPECT_EQ(runShell(dir.path().string(), run + "echo '/* changed */' >> list.h\n" + command, &status),
            "main.c\n");
  EXPECT_EQ(status, 0);
}
#endif

TEST(RecipesTest, NamesStartingWithDotSlashMeetNoDirective) {
  // find's own names: every section lists only what the file names itself.
  const RunResult run =
      runIncdeps({"./app/cli.h", "./app/main.c", "./lib/list.c", "./lib/list.h", "./lib/strings.h"},
                 kFixtures + "/rooted");
  EXPECT_EQ(run.out,
            "File ./app/cli.h includes: \n     lib/strings.h;\n\n"
            "File ./app/main.c includes: \n     app/cli.h;\n     stdio.h;\n     lib/list.h;\n\n"
            "File ./lib/list.c includes: \n     lib/list.h;\n\n"
            "File ./lib/strings.h includes: \n     lib/list.h;\n\n"
            "File ./lib/list.h includes: \n     stddef.h;\n\n");
  EXPECT_EQ(run.status, 0);
}

TEST(ContractTest, ANameEndsAtTheFirstQuoteOrAngleBracket) {
  // "a>b.h", <c"d.h> and <a"b> end at a delimiter that did not open them.
  const RunResult run = runIncdeps({"delimiters.c"}, kFixtures + "/contract");
  EXPECT_EQ(run.out, "File delimiters.c includes: \n     ok.h;\n\n");
  EXPECT_EQ(run.status, 0);
}

TEST(ContractTest, ANamedFileThatCannotBeOpenedIsMetOnlyWhenMentioned) {
  // Named first, gone.h still comes after b.h, which main.c mentions first.
  const std::string dir = kFixtures + "/contract";
  const RunResult named = runIncdeps({"gone.h", "main.c", "b.h"}, dir);
  const RunResult unnamed = runIncdeps({"main.c", "b.h"}, dir);
  EXPECT_EQ(named.out,
            "Error opening file gone.h\nCan't parse file gone.h\n"
            "File main.c includes: \n     b.h;\n     gone.h;\n     stdio.h;\n\n"
            "File b.h includes: \n     stdio.h;\n\n");
  EXPECT_EQ(named.out.substr(named.out.find("File ")), unnamed.out);
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(unnamed.status, 0);
}

}  // namespace
