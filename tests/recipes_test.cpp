// The README's recipes for running on a whole tree, on fixture trees laid
// out like the projects they are for, and the points of the contract that
// users rely on when they read the report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run_support.h"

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
  std::string command;             // as the README writes it
  std::vector<std::string> names;  // what the shell hands to incdeps
  const std::string* report;
};

const std::vector<Recipe>& recipes() {
  static const std::vector<Recipe> all = {
      {"rooted",
       "incdeps $(find . -name '*.[ch]' | sed 's|^\\./||' | sort)",
       {"app/cli.h", "app/main.c", "lib/list.c", "lib/list.h", "lib/strings.h"},
       &kRootedReport},
      {"rooted",
       "incdeps $(find . -name '*.[ch]' -printf '%P\\n' | sort)",
       {"app/cli.h", "app/main.c", "lib/list.c", "lib/list.h", "lib/strings.h"},
       &kRootedReport},
      {"cxx/include",
       "incdeps $(find . -type f | sed 's|^\\./||' | sort) $(find ../src -type f | sort)",
       {"geo/config", "geo/point.hpp", "geo/shape.hh", "../src/main.cpp", "../src/shape.cc"},
       &kCxxReport},
      {"kernel/include",
       "incdeps $(find . -name '*.h' | sed 's|^\\./||' | sort) "
       "$(cd .. && find . -path ./include -prune -o -name '*.c' -print | sed 's|^\\./|../|' | sort)",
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
/// Runs `command` with the shell in `directory`, `incdeps` standing for the
/// binary under test; returns its standard output.
std::string runShell(const std::string& directory, const std::string& command, int* status) {
  TempDir capture;
  const std::string script = capture.file("recipe.sh");
  writeFile(script, "incdeps() { '" + std::string(INCDEPS_BINARY) + "' \"$@\"; }\nexport LC_ALL=C\ncd '" +
                        directory + "' || exit 99\n" + command + "\n");
  const std::string out = capture.file("out");
  *status = std::system(("sh '" + script + "' >'" + out + "' 2>&1").c_str());
  return readAll(out);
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
