// The real binary on fixture trees: the exact bytes of standard output and
// standard error, the exit status, and a file system left as it was.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "run_support.h"

namespace {

namespace fs = std::filesystem;

struct FixtureCase {
  const char* fixture;
  std::vector<std::string> args;
  std::string out;
  int status = 0;  // 1 when a named file could not be read
};

TEST(EndToEndTest, ReportsOnFixtureTrees) {
  const std::vector<FixtureCase> cases = {
      {"overview",
       {"list.h", "util.h", "main.c"},
       "File main.c includes: \n     util.h;\n     list.h;\n     stdlib.h;\n     stdio.h;\n\n"
       "File util.h includes: \n     list.h;\n     stdlib.h;\n\n"
       "File list.h includes: \n     stdlib.h;\n\n"},
      {"overview", {}, ""},
      {"cycle",
       {"a.h", "b.h"},
       "File b.h includes: \n     b.h;\n     a.h;\n\nFile a.h includes: \n     b.h;\n     a.h;\n\n"},
      {"self", {"self.h"}, "File self.h includes: \n     self.h;\n\n"},
      {"twice",
       {"main.c", "util.h", "util.h", "./util.h"},
       "File main.c includes: \n     util.h;\n     ./util.h;\n     Util.h;\n     stddef.h;\n\n"
       "File util.h includes: \n     stddef.h;\n\n"
       "File ./util.h includes: \n     stddef.h;\n\n"},
      {"failures",
       {"missing.h", "main.c", "subdir", "no/such/dir.h", "", "good.h", "-h", "--help"},
       "Error opening file missing.h\nCan't parse file missing.h\n"
       "Error opening file subdir\nCan't parse file subdir\n"
       "Error opening file no/such/dir.h\nCan't parse file no/such/dir.h\n"
       "Error opening file \nCan't parse file \n"
       "Error opening file -h\nCan't parse file -h\n"
       "Error opening file --help\nCan't parse file --help\n"
       "File main.c includes: \n     good.h;\n     stdint.h;\n\n"
       "File good.h includes: \n     stdint.h;\n\n",
       1},
      {"failures", {"missing.h"}, "Error opening file missing.h\nCan't parse file missing.h\n", 1},
      // A directory, however named, alone, first and last: both lines in its
      // turn, no section, nothing on standard error.
      {"failures", {"subdir"}, "Error opening file subdir\nCan't parse file subdir\n", 1},
      {"failures",
       {"subdir/", "main.c", ".", "good.h", "subdir"},
       "Error opening file subdir/\nCan't parse file subdir/\n"
       "Error opening file .\nCan't parse file .\n"
       "Error opening file subdir\nCan't parse file subdir\n"
       "File main.c includes: \n     good.h;\n     stdint.h;\n\n"
       "File good.h includes: \n     stdint.h;\n\n",
       1},
      {"failures",
       {"main.c", "good.h"},
       "File main.c includes: \n     good.h;\n     stdint.h;\n\nFile good.h includes: \n     stdint.h;\n\n"},
  };
  const fs::path fixtures = INCDEPS_FIXTURES;
  const auto before = snapshot(fixtures);
  for (const auto& [fixture, args, out, status] : cases) {
    const RunResult run = runIncdeps(args, (fixtures / fixture).string());
    EXPECT_EQ(run.out, out) << fixture;
    EXPECT_EQ(run.err, "") << fixture;
    EXPECT_EQ(run.status, status) << fixture;
  }
  // Nothing is created or changed, a missing name in particular.
  EXPECT_EQ(snapshot(fixtures), before);
}

#ifndef _WIN32
TEST(EndToEndTest, FilesOfOtherOwnersReadAsTheirOwnersFiles) {
  // Files of the user who runs it and of others, mixed: a file that
  // refuses to be read without its access time updated (only its owner may
  // ask that) opens all the same, and so do the files after it.
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root, to run as another user";
  }
  constexpr std::uint32_t kOther = 65534;  // nobody
  TempDir dir;
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) {
    names.push_back("f" + std::to_string(i) + ".h");
    writeFile(dir.file(names.back()), "#include \"g" + std::to_string(i) + ".h\"\n");
    if (i % 3 == 1) {
      ASSERT_EQ(::chown(dir.file(names.back()).c_str(), kOther, kOther), 0);
    }
  }
  std::string expected;
  for (int i = 0; i < 6; ++i) {
    expected += "File f" + std::to_string(i) + ".h includes: \n     g" + std::to_string(i) + ".h;\n\n";
  }
  for (const std::uint32_t user : {std::uint32_t{0}, kOther}) {
    SCOPED_TRACE("user " + std::to_string(user));
    RunOptions options;
    options.user = user;
    const RunResult run = runIncdeps(names, dir.path(), options);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}
#endif

TEST(EndToEndTest, ReportsTheExampleProject) {
  const fs::path examples = INCDEPS_EXAMPLES;
  const RunResult run =
      runIncdeps({"config.h", "platform.h", "list.h", "util.h", "log.h", "vector.h", "matrix.h", "vector.h",
                  "lexer.h", "parser.h", "lexer.c", "parser.c", "main.c"},
                 examples.string());
  EXPECT_EQ(run.out, readAll((examples / "expected_report.txt").string()));
  EXPECT_EQ(run.status, 0);
}

TEST(EndToEndTest, LineEndsAreThePlatforms) {
  // The exact bytes of standard output as a file receives them: CR LF on
  // Windows, where standard output is a text stream, LF elsewhere.
  TempDir dir;
  RunOptions options;
  options.stdoutPath = dir.file("report");
  const RunResult run = runIncdeps({"a.h", "b.h", "gone.h"}, (fs::path(INCDEPS_FIXTURES) / "cycle"), options);
  EXPECT_EQ(
      readAll(options.stdoutPath),
      asTextOutput(
          "Error opening file gone.h\nCan't parse file gone.h\n"
          "File b.h includes: \n     b.h;\n     a.h;\n\nFile a.h includes: \n     b.h;\n     a.h;\n\n"));
  EXPECT_EQ(run.status, 1);
}

TEST(EndToEndTest, UnwritableOutputIsAFailure) {
  if (kWindows || !fs::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full on this system";
  }
  RunOptions options;
  options.stdoutPath = "/dev/full";
  const RunResult run =
      runIncdeps({"list.h", "util.h", "main.c"}, fs::path(INCDEPS_FIXTURES) / "overview", options);
  EXPECT_EQ(run.err, "incdeps: error writing standard output: " + platform::errorText(ENOSPC) + "\n");
  EXPECT_EQ(run.status, 2);
}

TEST(EndToEndTest, OutputOpenedOnlyForReadingIsAFailure) {
  // Every platform refuses the write, each with its own reason.
#ifdef _WIN32
  const platform::ErrorCode refused = 5;  // ERROR_ACCESS_DENIED
#else
  const platform::ErrorCode refused = EBADF;
#endif
  RunOptions options;
  options.readOnlyStdout = true;
  const RunResult run =
      runIncdeps({"list.h", "util.h", "main.c"}, fs::path(INCDEPS_FIXTURES) / "overview", options);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "incdeps: error writing standard output: " + platform::errorText(refused) + "\n");
  EXPECT_EQ(run.status, 2);
}

}  // namespace
