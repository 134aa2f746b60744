// incdeps-tree, the report of a whole tree in one run, against the README's
// recipe (incdeps-view makes the view, then one run of incdeps reads it):
// on the fixture trees and on random trees, the report, the records, the
// exit status and the messages are the recipe's, the messages under the
// program's own name. Hostile trees and failing outputs end in a
// documented status with one line that says why; wrong arguments give the
// usage. The fixture trees' reports are also compared with their bytes, on
// every platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "fixture_reports.h"
#include "run_support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell_support.h"
#endif

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kTree = INCDEPS_TREE;
const std::string kFixtures = INCDEPS_FIXTURES;
const std::string kUsage = "usage: incdeps-tree [-I DIR]... [--records DIR] [--] TREE\n";

/// What a run gives: the report, standard error, the exit status and the
/// two records (empty when none were written).
struct Outcome {
  std::string report;
  std::string messages;
  int status = -1;
  std::string includes;
  std::string files;
};

/// A run's arguments: the options, then the tree.
struct Invocation {
  std::vector<std::string> options;
  std::string tree;
};

std::vector<std::string> argumentsOf(const Invocation& run) {
  std::vector<std::string> args = run.options;
  args.push_back(run.tree);
  return args;
}

#ifndef _WIN32
constexpr std::uint32_t kNobody = 65534;

/// Whether others may pass through every directory of `path`.
bool othersMayReach(const fs::path& path) {
  std::error_code error;
  for (fs::path at = fs::canonical(path, error); !error; at = at.parent_path()) {
    if ((fs::status(at, error).permissions() & fs::perms::others_exec) == fs::perms::none) {
      return false;
    }
    if (at == at.root_path()) {
      return true;
    }
  }
  return false;
}

/// Where a run as another user reaches the files it is given: the
/// temporary directory, or where that is for the tests' owner only (a CI
/// run's own), the build's directory; empty where neither will do.
const fs::path& reachableBase() {
  static const fs::path base = [] {
    for (const fs::path& candidate : {fs::temp_directory_path(), fs::path(INCDEPS_TREE).parent_path()}) {
      if (othersMayReach(candidate)) {
        return candidate;
      }
    }
    return fs::path();
  }();
  return base;
}
#endif

/// The directory to make the scratch files of a run as `user` in.
fs::path scratchFor(std::uint32_t user) {
#ifndef _WIN32
  if (user != 0) {
    return reachableBase();
  }
#endif
  (void)user;
  return fs::temp_directory_path();
}

/// incdeps-tree's own run in `cwd`, its records in a directory of their
/// own. The run may change nothing in `cwd`.
Outcome treeOutcome(const Invocation& run, const fs::path& cwd, const RunOptions& options = {}) {
  TempDir records(scratchFor(options.user));
#ifndef _WIN32
  if (options.user != 0 && ::chown(records.path().c_str(), options.user, options.user) != 0) {
    ADD_FAILURE() << "cannot give " << records.path() << " to user " << options.user;
  }
#endif
  std::vector<std::string> args = {"--records", records.file("records")};
  const std::vector<std::string> rest = argumentsOf(run);
  args.insert(args.end(), rest.begin(), rest.end());
  const RunResult result = runProgram(kTree, args, cwd, options);
  return {result.out, result.err, result.status, readAll(records.file("records/includes")),
          readAll(records.file("records/files"))};
}

/// What incdeps-tree says on view_tree, the fixture with two include
/// directories, a C library's port, two programs with a symtab.h each and
/// an older view; and the count it gives on include_dirs.
const std::string kViewTreeMessages =
    "incdeps-tree: searched (4): include libc/include third/zlite .\n"
    "incdeps-tree: 23 files, 11 with names rewritten; 5 names not in the tree (4 <...>, 1 \"...\")\n"
    "incdeps-tree: oldview: a view, not walked into\n";

const std::string kIncludeDirsCount =
    "incdeps-tree: 10 files, 7 with names rewritten; 4 names not in the tree (3 <...>, 1 \"...\")\n";

/// The lines of `text`, each with its line feed.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

/// The one line of `err` that a run of status 2 adds to the messages that
/// a run that succeeds gives, or "" when it adds no line or more than one.
std::string failureLine(const std::string& err, const std::string& messages) {
  const std::vector<std::string> usual = linesOf(messages);
  std::vector<std::string> added;
  for (const std::string& line : linesOf(err)) {
    if (std::find(usual.begin(), usual.end(), line) == usual.end()) {
      added.push_back(line);
    }
  }
  return added.size() == 1 && added[0].starts_with("incdeps-tree: ") ? added[0] : "";
}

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

TEST(TreeTest, TheQueryTakesDirectIncludesFromTheRecords) {
  // libc/misc/time.c names sys/cdefs.h itself, which the report alone
  // cannot tell from an include through sys/types.h.
  TempDir dir;
  const RunResult tree =
      runProgram(kTree, {"--records", dir.file("records"), "."}, fs::path(kFixtures) / "view_tree");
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

/// The view's messages as incdeps-tree words them: under its own name, and
/// its count of files without " to run".
std::string asTreeMessages(const std::string& view) {
  const std::string from = "incdeps-view: ";
  const std::string to = "incdeps-tree: ";
  std::string out;
  for (std::string line : linesOf(view)) {
    if (line.starts_with(from)) {
      line.replace(0, from.size(), to);
      const std::size_t digits = line.find_first_not_of("0123456789", to.size());
      for (const std::string noun : {" files", " file"}) {
        if (digits > to.size() && line.compare(digits, noun.size() + 9, noun + " to run, ") == 0) {
          line.erase(digits + noun.size(), 7);
          break;
        }
      }
    }
    out += line;
  }
  return out;
}

TEST(TreeTest, TheViewsMessagesUnderTheProgramsName) {
  EXPECT_EQ(asTreeMessages("incdeps-view: searched (1): .\n"
                           "incdeps-view: 1 file to run, 0 with names rewritten; 0 names not in the tree\n"
                           "incdeps-view: 12 files to run, 1 with names rewritten; ...\n"
                           "incdeps-view: a: cannot be read: Permission denied\n"),
            "incdeps-tree: searched (1): .\n"
            "incdeps-tree: 1 file, 0 with names rewritten; 0 names not in the tree\n"
            "incdeps-tree: 12 files, 1 with names rewritten; ...\n"
            "incdeps-tree: a: cannot be read: Permission denied\n");
}

/// The directory of the python3 that the PATH names, "" when there is
/// none. The recipe puts it first on its PATH: a launcher in front of the
/// interpreter (pyenv's) costs more than the view itself.
const std::string& pythonDirectory() {
  static const std::string found = [] {
    TempDir dir;
    const ShellRun shell = runScript(dir.path().string(),
                                     "command -v python3 >/dev/null && python3 -I -c 'import os, sys; "
                                     "print(os.path.dirname(sys.executable))'");
    return shell.status == 0 && shell.out.size() > 1 ? shell.out.substr(0, shell.out.size() - 1) : "";
  }();
  return found;
}

bool hasPython() { return !pythonDirectory().empty(); }

int readStatus(const std::string& path) {
  const std::string text = readAll(path);
  return text.empty() ? -1 : std::stoi(text);
}

/// The README's recipe in `cwd`, run as `user` (0 for the tests' own):
/// incdeps-view with the run's options makes the view, then incdeps reads
/// the names it wrote, in the view. The view's messages come under
/// incdeps-tree's name, the status is the view's, the records the view's.
Outcome recipeOutcome(const Invocation& run, const fs::path& cwd, std::uint32_t user = 0) {
  TempDir out(scratchFor(user));
  if (user != 0 && ::chown(out.path().c_str(), user, user) != 0) {
    ADD_FAILURE() << "cannot give " << out.path() << " to user " << user;
  }
  std::string options;
  for (const std::string& option : run.options) {
    options += shellQuoted(option) + " ";
  }
  const std::string script = "PATH=" + shellQuoted(pythonDirectory()) +
                             ":$PATH\nout=" + shellQuoted(out.path().string()) + "\nincdeps-view " + options +
                             "\"$out/view\" " + shellQuoted(run.tree) + R"( > "$out/names" 2> "$out/view.err"
echo $? > "$out/view.status"
if [ -s "$out/names" ]; then
  mapfile -d '' -t names < "$out/names" && (cd "$out/view" && incdeps "${names[@]}") > "$out/report.txt" 2> "$out/incdeps.err"
  echo $? > "$out/incdeps.status"
fi)";
  const ShellRun shell = runScript(cwd.string(), script, "bash", false, user);
  EXPECT_EQ(shell.out + shell.err, "") << "the recipe's script";
  const int viewStatus = readStatus(out.file("view.status"));
  if (viewStatus != 2 && fs::exists(out.file("incdeps.status"))) {
    // Every file of the view opens: incdeps reads them all.
    EXPECT_EQ(readStatus(out.file("incdeps.status")), 0) << "the recipe's incdeps";
    EXPECT_EQ(readAll(out.file("incdeps.err")), "") << "the recipe's incdeps";
  }
  return {readAll(out.file("report.txt")), asTreeMessages(readAll(out.file("view.err"))), viewStatus,
          readAll(out.file("view/.incdeps/includes")), readAll(out.file("view/.incdeps/files"))};
}

/// Whether incdeps-tree gives what the recipe gives, each difference a
/// failure.
bool expectRecipesOutcome(const Invocation& run, const fs::path& cwd, const RunOptions& options = {}) {
  const Outcome expected = recipeOutcome(run, cwd, options.user);
  const Outcome tree = treeOutcome(run, cwd, options);
  EXPECT_EQ(tree.report, expected.report);
  EXPECT_EQ(tree.messages, expected.messages);
  EXPECT_EQ(tree.status, expected.status);
  EXPECT_EQ(tree.includes, expected.includes);
  EXPECT_EQ(tree.files, expected.files);
  return tree.report == expected.report && tree.messages == expected.messages &&
         tree.status == expected.status && tree.includes == expected.includes && tree.files == expected.files;
}

#define SKIP_WITHOUT_PYTHON()                                        \
  if (!hasPython()) {                                                \
    GTEST_SKIP() << "no python3 here, to run incdeps-view's recipe"; \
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
    const RunResult run = runChild({kTree, "--records", c.records, "tree"}, dir.path(), options);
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

// ------------------------------------------------------------ random trees

/// A random tree made from its seed alone: nested directories, headers of
/// one name in several of them, sources that include them by quoted and
/// angled names, names with "../", through links and not in the tree,
/// links to files and directories and in loops, and lines as incdeps cuts
/// them (CR LF, pieces of 4094 bytes, 0x1A, NUL bytes). Names hold blanks,
/// quotes, line feeds and bytes that are not UTF-8. The tree is made in
/// `top`/tree, with a directory `top`/outside that links and -I may name;
/// a tree of scale N has about N times the directories and files of one of
/// scale 1.
class RandomTree {
 public:
  RandomTree(const fs::path& top, std::uint32_t seed, int scale)
      : top_(top.string()), random_(seed), scale_(scale) {}

  /// Makes the tree; gives the arguments of a run in `top`.
  Invocation make() {
    fs::create_directory(top_ + "/tree");
    fs::create_directory(top_ + "/outside");
    writeFile(top_ + "/outside/ext.h", "#include \"a.h\"\n");
    makeDirectories();
    makeFiles();
    makeLinks();
    for (const std::string& file : files_) {
      writeFile(top_ + "/tree/" + file, content(directoryOf(file)));
    }
    Invocation run{{}, "tree"};
    for (int k = below(3); k > 0; --k) {
      const std::string dir = "tree/" + pick(directories_);
      if (chance(30)) {
        run.options.push_back("-I" + dir);
      } else {
        run.options.insert(run.options.end(), {"-I", chance(15) ? std::string("outside") : dir});
      }
    }
    if (chance(15)) {
      // One directory or file that the run, as another user, may not read.
      const bool directory = directories_.size() > 1 && chance(50);
      const std::string path = top_ + "/tree/" + (directory ? pick(directories_) : pick(files_));
      fs::permissions(path,
                      directory ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
      locked_ = true;
    }
    return run;
  }

  /// Whether a part of the tree is for its owner only.
  [[nodiscard]] bool locked() const { return locked_; }

 private:
  // Each draw is a statement of its own, or one operand of && or ?:,
  // so that every compiler draws in one order.
  int below(std::size_t n) { return static_cast<int>(random_() % n); }
  bool chance(int percent) { return below(100) < percent; }
  template <class T>
  const T& pick(const std::vector<T>& from) {
    return from[static_cast<std::size_t>(below(from.size()))];
  }
  static std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
  }
  static std::string join(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : dir + "/" + name;
  }
  bool taken(const std::string& path) const {
    std::error_code error;
    return fs::exists(fs::symlink_status(top_ + "/tree/" + path, error));
  }

  void makeDirectories() {
    static const std::vector<std::string> names = {
        "src", "include", "lib",  "sub",      "a",     "b",   "inc dir", "q'uote",  "n\nl",
        "src", "include", "sub",  "\xff\xfe", "-d",    "x.h", "a>b",     "q\"d",    ".git",
        "a",   "b",       "proj", "sys",      "linux", "CVS", "lib",     "\xc3\xa9"};
    directories_ = {""};
    if (chance(10)) {
      // A view made earlier, not walked into.
      fs::create_directories(top_ + "/tree/oldview/.incdeps");
      writeFile(top_ + "/tree/oldview/a.h", "");
    }
    for (int k = scale_ * (2 + below(6)); k > 0; --k) {
      const std::string parent = pick(directories_);
      const std::string path = join(parent, pick(names));
      if (std::count(parent.begin(), parent.end(), '/') < 2 + scale_ / 2 && !taken(path)) {
        fs::create_directory(top_ + "/tree/" + path);
        directories_.push_back(path);
      }
    }
  }

  void makeFiles() {
    static const std::vector<std::string> headers = {
        "a.h",    "b.h",       "c.h",     "common.h", "config.h", "t.hpp",    "x y.h",   "q\"d.h",
        "lf\n.h", "\xe9.h",    "ops.def", "a.h",      "b.h",      "common.h", "types.h", "x.h",
        "a.h",    "back\\s.h", "tab\t.h", "<lt>.h",   "config.h", "sub"};
    static const std::vector<std::string> sources = {"main.c",  "m.cpp", "u.cc", "p.c",
                                                     "gen.cxx", "t.i",   "-x.c", "s p.c"};
    for (int k = scale_ * (3 + below(10)); k > 0; --k) {
      const bool source = files_.empty() || chance(35);
      const std::string dir = pick(directories_);
      const std::string path = join(dir, pick(source ? sources : headers));
      if (!taken(path)) {
        writeFile(top_ + "/tree/" + path, "");
        files_.push_back(path);
      }
    }
  }

  void makeLinks() {
    struct Link {
      std::string name;
      int percent;
    };
    for (const Link& link : std::vector<Link>{{"alias.h", 30},
                                              {"lnk", 30},
                                              {"up", 20},
                                              {"me.h", 10},
                                              {"dead.h", 10},
                                              {"ext", 15},
                                              {"abs.h", 10}}) {
      if (!chance(link.percent)) {
        continue;
      }
      const std::string dir = pick(directories_);
      const std::string path = join(dir, link.name);
      if (taken(path)) {
        continue;
      }
      std::string target;
      if (link.name == "alias.h") {
        target = relativeTo(dir, pick(files_));
      } else if (link.name == "lnk") {
        target = relativeTo(dir, pick(directories_));
      } else if (link.name == "up") {
        target = "..";
      } else if (link.name == "me.h") {
        target = "me.h";
      } else if (link.name == "dead.h") {
        target = "nowhere.h";
      } else if (link.name == "ext") {
        target = relativeTo(dir, "../outside");
      } else {
        target = top_ + "/tree/" + pick(files_);
      }
      fs::create_symlink(target.empty() ? "." : target, top_ + "/tree/" + path);
    }
  }

  /// The path of `to` from the directory `from`, both tree paths.
  static std::string relativeTo(const std::string& from, const std::string& to) {
    std::string up;
    for (const char c : from) {
      up += c == '/' ? "../" : "";
    }
    return (from.empty() ? "" : up + "../") + to;
  }

  /// A name for an include of a file in `dir`.
  std::string includeName(const std::string& dir) {
    const std::string file = pick(files_);
    std::string tail = file;  // the file's path below one of its directories
    for (int drop = below(3); drop > 0 && tail.find('/') != std::string::npos; --drop) {
      tail = tail.substr(tail.find('/') + 1);
    }
    switch (below(12)) {
      case 0:
      case 1:
      case 2:
        return file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
      case 3:
      case 4:
        return tail;
      case 5:
        return (chance(50) ? "../" : "../../") + tail;
      case 6:
        return relativeTo(dir, file);
      case 7:
        return pick(std::vector<std::string>{"stdio.h", "missing.h", "sys/none.h", "vector", "none/a.h"});
      case 8:
        return pick(std::vector<std::string>{"lnk/a.h", "up/" + file, "ext/ext.h", "alias.h", "dead.h",
                                             "me.h", "lnk/" + tail});
      case 9:
        return pick(std::vector<std::string>{"", "./a.h", "a.h/", "sub//a.h", "/abs/none.h", "sub/./a.h",
                                             "sub/../a.h", dir.empty() ? "x" : dir});
      default:
        return pick(std::vector<std::string>{"ops.def", "sub", "x.h", "types.h", "sys/types.h", "proj/a.h",
                                             "include/a.h"});
    }
  }

  std::string line(const std::string& dir) {
    const std::string name = includeName(dir);
    switch (below(21)) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
      case 5:
        return "#include \"" + name + "\"";
      case 6:
      case 7:
      case 8:
      case 9:
        return "#include <" + name + ">";
      case 10:
        return "# include \"" + name + "\"";
      case 11:
        return pick(std::vector<std::string>{"  \t#include\t", "\t #include ", "#include"}) + "\"" + name +
               "\"";
      case 12: {
        // At the start of a later piece of a long line, or one byte past it.
        const std::size_t pieces = 1 + static_cast<std::size_t>(below(2));
        const std::size_t late = chance(30) ? 1 : 0;
        return std::string(4094 * pieces - late, 'x') + "#include <" + name + ">";
      }
      case 13:
        return chance(50) ? "#include \"a\0.h\""s : "#include <" + name + ">\0 rest"s;
      case 14:
        return "\x1a#include \"" + name + "\"";
      case 15: {
        // A renamed name that its piece may no longer hold, then a
        // directive in the next piece.
        const std::string gap(static_cast<std::size_t>(4080 + below(20)), 'y');
        return "#include \"" + name + "\"" + gap + "#include <" + includeName(dir) + ">";
      }
      case 16:
        return "x\r#include \"" + name + "\"";
      case 17:
        // Late in its piece: a longer name may not fit.
        return std::string(4070 + below(16), ' ') + "#include \"" + name + "\"";
      default:
        return "int x;";
    }
  }

  std::string content(const std::string& dir) {
    std::string text;
    for (int k = below(7); k > 0; --k) {
      text += line(dir);
      text += chance(20) ? "\r\n" : "\n";
    }
    if (chance(15)) {
      text += line(dir);  // no line end at the end
    }
    return text;
  }

  std::string top_;
  std::mt19937 random_;
  int scale_;
  bool locked_ = false;
  std::vector<std::string> directories_;  // tree paths, "" for the root
  std::vector<std::string> files_;
};

/// Compares incdeps-tree with the recipe on the random tree of `seed`; on a
/// difference says the seed and keeps the tree. A tree with a part locked
/// is read by another user, where the tests run as root and that user can
/// reach the tree.
void checkRandomTree(std::uint32_t seed, int scale) {
  const std::string name = "scale " + std::to_string(scale) + ", seed " + std::to_string(seed);
  SCOPED_TRACE(name);
  const bool asOther = ::geteuid() == 0 && !reachableBase().empty();
  TempDir dir(asOther ? reachableBase() : fs::temp_directory_path());
  RandomTree tree(dir.path(), seed, scale);
  const Invocation run = tree.make();
  RunOptions options;
  options.user = tree.locked() && asOther ? kNobody : 0;
  if (!expectRecipesOutcome(run, dir.path(), options)) {
    dir.keep();
    std::string command = options.user != 0
                              ? "setpriv --reuid=65534 --regid=65534 --clear-groups incdeps-tree"
                              : "incdeps-tree";
    for (const std::string& arg : argumentsOf(run)) {
      command += " " + shellQuoted(arg);
    }
    ADD_FAILURE() << name << ": the tree is kept; in " << dir.path().string() << " run " << command;
  }
}

TEST(TreeTest, RandomTreesGiveTheRecipesReport) {
  // 200 small trees, 20 of a few dozen files and 5 of hundreds, in more
  // directories than fit the bits of a word. The seeds are independent: a
  // few are compared at once, each in a directory of its own, the largest
  // first.
  SKIP_WITHOUT_PYTHON();
  struct Batch {
    int scale;
    std::uint32_t seeds;
  };
  std::vector<std::pair<std::uint32_t, int>> trees;
  for (const Batch& batch : {Batch{30, 5}, Batch{6, 20}, Batch{1, 200}}) {
    for (std::uint32_t seed = 1; seed <= batch.seeds; ++seed) {
      trees.emplace_back(seed, batch.scale);
    }
  }
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers(std::clamp(std::thread::hardware_concurrency(), 1U, 4U));
  for (std::thread& worker : workers) {
    worker = std::thread([&] {
      for (std::size_t k = next++; k < trees.size(); k = next++) {
        checkRandomTree(trees[k].first, trees[k].second);
      }
    });
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
}

// ----------------------------------------------------------- hostile trees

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

TEST(TreeTest, ATreeAThousandDirectoriesDeep) {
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

TEST(TreeTest, APathLongerThanTheSystemAllows) {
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

TEST(TreeTest, LinksThatReachOneDirectoryByManyPathsAndLoops) {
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

TEST(TreeTest, AReaderThatQuitsEarlyEndsTheRunQuietly) {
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

TEST(TreeTest, AnUnreadableDirectoryAndFile) {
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

TEST(TreeTest, SpecialFilesNamedLikeHeaders) {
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

TEST(TreeTest, FileNamesThatHoldAnyByteButNul) {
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

TEST(TreeTest, AHugeFileWithItsDirectivesAtItsEnd) {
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

TEST(TreeTest, MemoryThatRunsOutIsOneLine) {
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
  const RunResult ample = runProgram(kTree, {"many"}, dir.path());
  ASSERT_EQ(ample.status, 0) << ample.err;
  const RunResult failed = runProgram(kTree, {"many"}, dir.path(), tight);
  EXPECT_EQ(failed.status, 2);
  EXPECT_EQ(failureLine(failed.err, ample.err), "incdeps-tree: out of memory\n") << failed.err;
  EXPECT_EQ(ample.out.substr(0, failed.out.size()), failed.out) << "not a part of the report";
  const RunResult fitted = runProgram(kTree, {"chain"}, dir.path(), tight);
  const RunResult unlimited = runProgram(kTree, {"chain"}, dir.path());
  EXPECT_EQ(fitted.out, unlimited.out);
  EXPECT_EQ(fitted.err, unlimited.err);
  EXPECT_EQ(fitted.status, 0);
}

TEST(TreeTest, OutputThatCannotBeWritten) {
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
    const RunResult run = runProgram(kTree, {"."}, fs::path(kFixtures) / "view_tree", c.options);
    EXPECT_EQ(run.status, c.status);
    if (c.line.empty()) {
      EXPECT_EQ(kViewTreeMessages.substr(0, run.err.size()), run.err) << "only what a run says";
    } else {
      EXPECT_EQ(failureLine(run.err, kViewTreeMessages), c.line) << run.err;
    }
  }
}

}  // namespace
