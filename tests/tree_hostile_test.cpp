// incdeps-tree on hostile trees: deep, longer than a path may be, linked in
// loops and by many paths, huge files, parts that cannot be read, special
// files named like headers, names that hold any byte; and memory and outputs
// that fail. Each compared with the README's recipe where that runs, and
// each with a documented status and a line that says why.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_support.h"
#include "tree_support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell_support.h"
#endif

namespace {

using namespace treetests;

#ifndef _WIN32

/// `depth` directories called `name`, one in the other below `top`, made a
/// step at a time, so that the path may be longer than the system allows;
/// gives their path below `top`.
std::string makeDeep(const fs::path& top, const std::string& name, int depth) {
  int descriptor = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
  std::string path;
  for (int k = 0; k < depth && descriptor >= 0; ++k) {
    const int inner = ::mkdirat(descriptor, name.c_str(), 0755) == 0
                          ? ::openat(descriptor, name.c_str(), O_RDONLY | O_DIRECTORY)
                          : -1;
    ::close(descriptor);
    descriptor = inner;
    path += (k == 0 ? "" : "/") + name;
  }
  EXPECT_GE(descriptor, 0) << "cannot make " << depth << " directories below " << top;
  if (descriptor >= 0) {
    ::close(descriptor);
  }
  return path;
}

/// Writes `bytes` to the file `name` in the directory at `path` below
/// `top`, however long the path.
void writeDeep(const fs::path& top, const std::string& path, const std::string& name,
               const std::string& bytes) {
  const int dir = ::open((top.string() + "/" + path.substr(0, 2000)).c_str(), O_RDONLY | O_DIRECTORY);
  int at = dir;
  for (std::size_t start = 2000; at >= 0 && start < path.size(); start += 2000) {
    std::string part = path.substr(start, 2000);
    part = part.starts_with("/") ? part.substr(1) : part;
    const int inner = part.empty() ? ::dup(at) : ::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(at);
    at = inner;
  }
  const int file = at < 0 ? -1 : ::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0) << "cannot write " << name << " below " << top;
  EXPECT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(file);
  ::close(at);
}

/// A directory whose tree may be deeper than the system's paths allow:
/// removed with rm, which walks any depth.
class DeepDir {
 public:
  DeepDir() = default;
  DeepDir(const DeepDir&) = delete;
  DeepDir& operator=(const DeepDir&) = delete;
  ~DeepDir() { runChild({"/bin/rm", "-rf", dir_.file("tree")}, dir_.path()); }
  [[nodiscard]] const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
};

TEST(TreeHostileTest, ATreeAThousandDirectoriesDeep) {
  SKIP_WITHOUT_PYTHON();
  DeepDir deep;
  const fs::path tree = deep.dir().path() / "tree";
  fs::create_directory(tree);
  const std::string path = makeDeep(tree, "d", 1000);
  writeDeep(tree, path, "x.c", "#include \"x.h\"\n#include <top.h>\n");
  writeDeep(tree, path, "x.h", "");
  writeFile((tree / "top.h").string(), "");
  TempDir cwd;
  const Invocation run{{}, tree.string()};
  expectRecipesOutcome(run, cwd.path());
  const Outcome got = treeOutcome(run, cwd.path());
  EXPECT_EQ(got.report, "File " + path + "/x.c includes: \n     " + path + "/x.h;\n     top.h;\n\n" +
                            "File " + path + "/x.h includes: \n\nFile top.h includes: \n\n");
  EXPECT_EQ(got.status, 0);
}

TEST(TreeHostileTest, APathLongerThanTheSystemAllows) {
  // 900 directories of four letters: 4,500 bytes of path. What the view
  // does is the reference: a line that says so, never a crash.
  SKIP_WITHOUT_PYTHON();
  DeepDir deep;
  const fs::path tree = deep.dir().path() / "tree";
  fs::create_directory(tree);
  const std::string path = makeDeep(tree, "dddd", 900);
  writeDeep(tree, path, "deep.h", "");
  writeDeep(tree, path.substr(0, 3000), "mid.c", "#include \"deep.h\"\n#include <main.h>\n");
  writeFile((tree / "main.c").string(), "#include <deep.h>\n");
  writeFile((tree / "main.h").string(), "");
  TempDir cwd;
  const Invocation run{{}, tree.string()};
  expectRecipesOutcome(run, cwd.path());
  const Outcome got = treeOutcome(run, cwd.path());
  EXPECT_TRUE(got.status == 0 || got.status == 1) << got.status;
  EXPECT_NE(got.report.find("File main.c includes: \n"), std::string::npos);
}

TEST(TreeHostileTest, LinksThatReachOneDirectoryByManyPathsAndLoops) {
  // l0/a, l0/b ... l12/a, l12/b each link to the next level: 8,192 paths
  // to l13/x.h, one file; every level also links back to the root and to
  // itself, and l13 holds a link that names itself.
  SKIP_WITHOUT_PYTHON();
  TempDir dir;
  const fs::path tree = dir.path() / "tree";
  for (int level = 0; level <= 13; ++level) {
    const fs::path at = tree / ("l" + std::to_string(level));
    fs::create_directories(at);
    if (level < 13) {
      for (const char* name : {"a", "b"}) {
        fs::create_directory_symlink("../l" + std::to_string(level + 1), at / name);
      }
    }
    fs::create_directory_symlink("..", at / "root");
    fs::create_directory_symlink(".", at / "here");
  }
  fs::create_symlink("loop.h", tree / "l13" / "loop.h");
  writeFile((tree / "l13" / "x.h").string(), "#include \"loop.h\"\n#include \"root/l13/here/x.h\"\n");
  std::string name;
  for (int k = 0; k < 6; ++k) {
    name += "a/b/";
  }
  writeFile((tree / "l0" / "main.c").string(),
            "#include \"" + name + "a/x.h\"\n#include \"here/root/l0/" + name + "a/x.h\"\n");
  const Invocation run{{}, "tree"};
  expectRecipesOutcome(run, dir.path());
  const Outcome got = treeOutcome(run, dir.path());
  EXPECT_EQ(got.report,
            "File l0/main.c includes: \n     l13/x.h;\n     loop.h;\n\n"
            "File l13/x.h includes: \n     l13/x.h;\n     loop.h;\n\n");
  EXPECT_EQ(got.status, 0);
}

TEST(TreeHostileTest, AReaderThatQuitsEarlyEndsTheRunQuietly) {
  // A chain of 2,000 headers, each including the next: a report of tens of
  // megabytes, of which the reader takes a kilobyte.
  TempDir dir;
  fs::create_directory(dir.path() / "chain");
  for (int i = 0; i < 2000; ++i) {
    writeFile(dir.file("chain/f" + std::to_string(i) + ".h"),
              "#include \"f" + std::to_string(i + 1) + ".h\"\n");
  }
  const ShellRun shell = runScript(
      dir.path().string(), "incdeps-tree chain | head -c 1000 >/dev/null\nexit \"${PIPESTATUS[0]}\"", "bash");
  EXPECT_EQ(shell.status, 128 + SIGPIPE);
  // What the run says, or the part of it said before the reader quit.
  const std::string said =
      "incdeps-tree: 2000 files, 0 with names rewritten; 1 name not in the tree (0 <...>, 1 \"...\")\n";
  EXPECT_EQ(said.substr(0, shell.err.size()), shell.err);
}

TEST(TreeHostileTest, AnUnreadableDirectoryAndFile) {
  // Run as nobody, who may read the whole tree but locked/ and secret.h.
  SKIP_WITHOUT_PYTHON();
  if (::geteuid() != 0 || reachableBase().empty()) {
    GTEST_SKIP() << "needs root, to run as another user, and a directory that user can reach";
  }
  TempDir dir(reachableBase());
  const fs::path tree = dir.path() / "tree";
  fs::create_directories(tree / "locked");
  fs::create_directories(tree / "open");
  writeFile((tree / "main.c").string(), "#include \"secret.h\"\n#include \"locked/x.h\"\n#include <y.h>\n");
  writeFile((tree / "secret.h").string(), "#include <z.h>\n");
  writeFile((tree / "locked" / "x.h").string(), "");
  writeFile((tree / "open" / "y.h").string(), "");
  fs::permissions(tree / "locked", fs::perms::owner_all);
  fs::permissions(tree / "secret.h", fs::perms::owner_read | fs::perms::owner_write);
  RunOptions options;
  options.user = kNobody;
  const Invocation run{{}, "tree"};
  expectRecipesOutcome(run, dir.path(), options);
  const Outcome got = treeOutcome(run, dir.path(), options);
  EXPECT_EQ(got.status, 1);
  for (const std::string line : {"incdeps-tree: locked: cannot be read: Permission denied\n",
                                 "incdeps-tree: secret.h: cannot be read: Permission denied\n"}) {
    EXPECT_NE(got.messages.find(line), std::string::npos) << got.messages;
  }
}

TEST(TreeHostileTest, SpecialFilesNamedLikeHeaders) {
  // A FIFO, links to devices that are empty or never end, a file that fails
  // to be read and one whose size the system does not know before it is
  // read: none may hold the run up, and each is what the view makes of it.
  SKIP_WITHOUT_PYTHON();
  TempDir dir;
  const fs::path tree = dir.path() / "tree";
  fs::create_directory(tree);
  ASSERT_EQ(::mkfifo((tree / "pipe.h").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", tree / "null.h");
  fs::create_symlink("/dev/zero", tree / "zero.h");
  std::string main = "#include \"pipe.h\"\n#include \"null.h\"\n#include \"zero.h\"\n";
  if (fs::exists("/proc/self/mem")) {
    fs::create_symlink("/proc/self/mem", tree / "mem.h");
    fs::create_symlink("/proc/version", tree / "version.h");
    main += "#include \"mem.h\"\n#include \"version.h\"\n";
  }
  writeFile((tree / "main.c").string(), main);
  expectRecipesOutcome({{}, "tree"}, dir.path());
}

TEST(TreeHostileTest, FileNamesThatHoldAnyByteButNul) {
  // A header for every byte that a name may hold, each included by the
  // name it has (angled where it holds a quote; a line feed no directive
  // can hold, and 0x1A, which ends a file, in a file of its own), in a
  // directory whose name holds bytes of every kind too.
  SKIP_WITHOUT_PYTHON();
  TempDir dir;
  const std::string odd = "d \n\"\xff\x01";
  const fs::path tree = dir.path() / "tree";
  fs::create_directories(tree / odd);
  std::string main;
  for (int byte = 1; byte < 256; ++byte) {
    if (byte == '/') {
      continue;
    }
    const std::string name = "h" + std::string(1, static_cast<char>(byte)) + ".h";
    writeFile((tree / odd / name).string(), "");
    const std::string directive = byte == '"' ? "#include <" + name + ">\n" : "#include \"" + name + "\"\n";
    if (byte == 0x1a) {
      writeFile((tree / odd / "sub.c").string(), directive);
    } else if (byte != '\n') {
      main += directive;
    }
  }
  writeFile((tree / odd / "main.c").string(), main);
  writeFile((tree / "top.c").string(), "#include <h\xff.h>\n#include \"" + odd + "/h .h\"\n");
  expectRecipesOutcome({{}, "tree"}, dir.path());
}

#endif  // !_WIN32

TEST(TreeHostileTest, AHugeFileWithItsDirectivesAtItsEnd) {
  // 64 MiB that the file system need not store: NUL bytes, one line whose
  // pieces hide themselves, then directives, the last at a piece boundary
  // of a long line.
  TempDir dir;
  const fs::path tree = dir.path() / "tree";
  fs::create_directory(tree);
  constexpr std::uintmax_t kHole = std::uintmax_t{64} << 20;
  const std::string end =
      "\n#include \"x.h\"\r\n#include <stdio.h>\n" + std::string(4094 * 3, 'x') + "#include \"y.h\"";
  writeFile((tree / "big.c").string(), "");
  fs::resize_file(tree / "big.c", kHole);
  {
    std::ofstream out(tree / "big.c", std::ios::binary | std::ios::app);
    out << end;
  }
  writeFile((tree / "x.h").string(), "");
  writeFile((tree / "y.h").string(), "");
#ifndef _WIN32
  if (hasPython()) {
    expectRecipesOutcome({{}, "tree"}, dir.path());
  }
#endif
  const Outcome got = treeOutcome({{}, "tree"}, dir.path());
  EXPECT_EQ(got.report,
            "File big.c includes: \n     x.h;\n     stdio.h;\n     y.h;\n\n"
            "File x.h includes: \n\nFile y.h includes: \n\n");
  EXPECT_EQ(got.messages,
            "incdeps-tree: 3 files, 0 with names rewritten; 1 name not in the tree (1 <...>, 0 \"...\")\n");
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.files, nulEnded({"incdeps-view files 1", "big.c", std::to_string(kHole + end.size()), "x.h",
                                 "0", "y.h", "0"}));
}

TEST(TreeHostileTest, MemoryThatRunsOutIsOneLine) {
  // 150,000 distinct names of 40 bytes cannot be kept in 32 MiB; a chain of
  // 300 headers can, and gives the report that it gives without a limit.
  if (!kCanLimitAddressSpace) {
    GTEST_SKIP() << "no address-space limits on this system, or not under the sanitizers";
  }
  TempDir dir;
  fs::create_directories(dir.path() / "many");
  fs::create_directories(dir.path() / "chain");
  std::string many;
  for (int i = 0; i < 150000; ++i) {
    const std::string number = std::to_string(i);
    many += "#include \"" + std::string(40 - number.size(), '0') + number + "\"\n";
  }
  writeFile(dir.file("many/many.c"), many);
  for (int i = 0; i < 300; ++i) {
    writeFile(dir.file("chain/f" + std::to_string(i) + ".h"),
              "#include \"f" + std::to_string(i + 1) + ".h\"\n#include <stddef.h>\n");
  }
  RunOptions tight;
  tight.addressSpaceLimit = std::uint64_t{32} << 20;
  const RunResult ample = runProgram(kTree, {"--no-system", "many"}, dir.path());
  ASSERT_EQ(ample.status, 0) << ample.err;
  const RunResult failed = runProgram(kTree, {"--no-system", "many"}, dir.path(), tight);
  EXPECT_EQ(failed.status, 2);
  EXPECT_EQ(failureLine(failed.err, ample.err), "incdeps-tree: out of memory\n") << failed.err;
  EXPECT_EQ(ample.out.substr(0, failed.out.size()), failed.out) << "not a part of the report";
  const RunResult fitted = runProgram(kTree, {"--no-system", "chain"}, dir.path(), tight);
  const RunResult unlimited = runProgram(kTree, {"--no-system", "chain"}, dir.path());
  EXPECT_EQ(fitted.out, unlimited.out);
  EXPECT_EQ(fitted.err, unlimited.err);
  EXPECT_EQ(fitted.status, 0);
}

TEST(TreeHostileTest, OutputThatCannotBeWritten) {
  // A reader that quits ends the run quietly, as SIGPIPE does (on Windows,
  // without signals, the failed write ends it); a full disk or an output
  // open only for reading is one line and status 2. What else standard
  // error says may come before that line or not at all.
#ifdef _WIN32
  const platform::ErrorCode refused = 5;  // ERROR_ACCESS_DENIED
  const int closedStatus = 2;
#else
  const platform::ErrorCode refused = EBADF;
  const int closedStatus = 128 + SIGPIPE;
#endif
  const std::string cannotWrite = "incdeps-tree: error writing standard output: ";
  struct Case {
    std::string what;
    RunOptions options;
    std::string line;  // the line that says why, "" for none
    int status;
  };
  RunOptions closed;
  closed.closedPipe = true;
  RunOptions full;
  full.stdoutPath = "/dev/full";
  RunOptions readOnly;
  readOnly.readOnlyStdout = true;
  std::vector<Case> cases = {
      {"a closed pipe", closed, "", closedStatus},
      {"a file open for reading", readOnly, cannotWrite + platform::errorText(refused) + "\n", 2},
  };
  if (!kWindows && fs::exists("/dev/full")) {
    cases.push_back({"a full disk", full, cannotWrite + platform::errorText(ENOSPC) + "\n", 2});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult run =
        runProgram(kTree, {"--no-system", "."}, fs::path(kFixtures) / "view_tree", c.options);
    EXPECT_EQ(run.status, c.status);
    if (c.line.empty()) {
      EXPECT_EQ(kViewTreeMessages.substr(0, run.err.size()), run.err) << "only what a run says";
    } else {
      EXPECT_EQ(failureLine(run.err, kViewTreeMessages), c.line) << run.err;
    }
  }
}

}  // namespace
