// The real binary on fixture trees: the exact bytes of standard output and
// standard error, the exit status, and a file system left as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal
};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// Runs incdeps with `args` in `cwd`. Standard output goes to `outPath` when
/// given (and is then not captured).
RunResult runIncdeps(const std::vector<std::string>& args, const std::string& cwd,
               const std::string& outPath = "") {
  TempDir capture;
  const std::string out = outPath.empty() ? capture.file("out") : outPath;
  const std::string err = capture.file("err");
  std::vector<char*> argv;
  std::string program = INCDEPS_BINARY;
  argv.push_back(program.data());
  std::vector<std::string> copies(args);
  for (auto& arg : copies) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (outFd < 0 || errFd < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0 || ::chdir(cwd.c_str()) != 0) {
      ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  RunResult run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (outPath.empty()) {
    run.out = readAll(out);
  }
  run.err = readAll(err);
  return run;
}

/// Names, sizes, modes and modification times of everything under `root`.
std::map<std::string, std::tuple<std::uintmax_t, unsigned, long long>> snapshot(const fs::path& root) {
  std::map<std::string, std::tuple<std::uintmax_t, unsigned, long long>> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat status {};
    ::lstat(entry.path().c_str(), &status);
    entries[entry.path().string()] = {entry.is_regular_file() ? entry.file_size() : 0, status.st_mode,
                                      static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL +
                                          status.st_mtim.tv_nsec};
  }
  return entries;
}

struct FixtureCase {
  const char* fixture;
  std::vector<std::string> args;
  std::string out;
};

TEST(EndToEndTest, ReportsOnFixtureTrees) {
  const std::vector<FixtureCase> cases = {
      {"overview", {"list.h", "util.h", "main.c"},
       "File main.c includes: \n     util.h;\n     list.h;\n     stdlib.h;\n     stdio.h;\n\n"
       "File util.h includes: \n     list.h;\n     stdlib.h;\n\n"
       "File list.h includes: \n     stdlib.h;\n\n"},
      {"overview", {}, ""},
      {"cycle", {"a.h", "b.h"},
       "File b.h includes: \n     b.h;\n     a.h;\n\nFile a.h includes: \n     b.h;\n     a.h;\n\n"},
      {"self", {"self.h"}, "File self.h includes: \n     self.h;\n\n"},
      {"twice", {"main.c", "util.h", "util.h", "./util.h"},
       "File main.c includes: \n     util.h;\n     ./util.h;\n     Util.h;\n     stddef.h;\n\n"
       "File util.h includes: \n     stddef.h;\n\n"
       "File ./util.h includes: \n     stddef.h;\n\n"},
      {"failures", {"missing.h", "main.c", "subdir", "no/such/dir.h", "", "good.h", "-h", "--help"},
       "Error opening file missing.h\nCan't parse file missing.h\n"
       "Error opening file subdir\nCan't parse file subdir\n"
       "Error opening file no/such/dir.h\nCan't parse file no/such/dir.h\n"
       "Error opening file \nCan't parse file \n"
       "Error opening file -h\nCan't parse file -h\n"
       "Error opening file --help\nCan't parse file --help\n"
       "File main.c includes: \n     good.h;\n     stdint.h;\n\n"
       "File good.h includes: \n     stdint.h;\n\n"},
      {"failures", {"missing.h"}, "Error opening file missing.h\nCan't parse file missing.h\n"},
  };
  const fs::path fixtures = INCDEPS_FIXTURES;
  const auto before = snapshot(fixtures);
  for (const auto& [fixture, args, out] : cases) {
    const RunResult run = runIncdeps(args, (fixtures / fixture).string());
    EXPECT_EQ(run.out, out) << fixture;
    EXPECT_EQ(run.err, "") << fixture;
    EXPECT_EQ(run.status, 0) << fixture;
  }
  // Nothing is created or changed, a missing name in particular.
  EXPECT_EQ(snapshot(fixtures), before);
}

TEST(EndToEndTest, ReportsTheExampleProject) {
  const fs::path examples = INCDEPS_EXAMPLES;
  const RunResult run = runIncdeps({"config.h", "platform.h", "list.h", "util.h", "log.h", "vector.h", "matrix.h",
                              "vector.h", "lexer.h", "parser.h", "lexer.c", "parser.c", "main.c"},
                             examples.string());
  EXPECT_EQ(run.out, readAll((examples / "expected_report.txt").string()));
  EXPECT_EQ(run.status, 0);
}

TEST(EndToEndTest, UnwritableOutputIsAFailure) {
  const RunResult run = runIncdeps({"list.h", "util.h", "main.c"}, fs::path(INCDEPS_FIXTURES) / "overview", "/dev/full");
  EXPECT_EQ(run.err, "incdeps: error writing standard output: No space left on device\n");
  EXPECT_EQ(run.status, 2);
}

}  // namespace
