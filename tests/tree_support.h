// incdeps-tree's tests: running it, and running the README's recipe that it
// stands for (incdeps-view makes a view, then one run of incdeps reads it),
// so that a test can compare the two: the report, the records, the exit
// status and the messages, the view's under incdeps-tree's name. The recipe
// needs python3 and POSIX.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "run_support.h"
#include "test_support.h"

#ifndef _WIN32
#include <unistd.h>

#include "shell_support.h"
#endif

namespace treetests {

namespace fs = std::filesystem;

inline const std::string kTree = INCDEPS_TREE;
inline const std::string kFixtures = INCDEPS_FIXTURES;
inline const std::string kUsage =
    "usage: incdeps-tree [-p BUILD] [-I DIR]... [-include FILE]... [--system DIR]... [--no-system] "
    "[--records DIR] [--] TREE\n";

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

/// The run's options, with --no-system first where they name no system
/// directory: what the host's compiler has may not change the answers.
inline std::vector<std::string> optionsOf(const Invocation& run) {
  std::vector<std::string> options = run.options;
  const bool named = std::any_of(options.begin(), options.end(), [](const std::string& option) {
    return option.starts_with("--system") || option == "--no-system";
  });
  if (!named) {
    options.insert(options.begin(), "--no-system");
  }
  return options;
}

inline std::vector<std::string> argumentsOf(const Invocation& run) {
  std::vector<std::string> args = optionsOf(run);
  args.push_back(run.tree);
  return args;
}

#ifndef _WIN32
constexpr std::uint32_t kNobody = 65534;

/// Whether others may pass through every directory of `path`.
inline bool othersMayReach(const fs::path& path) {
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
inline const fs::path& reachableBase() {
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
inline fs::path scratchFor(std::uint32_t user) {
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
inline Outcome treeOutcome(const Invocation& run, const fs::path& cwd, const RunOptions& options = {}) {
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
/// an older view.
inline const std::string kViewTreeMessages =
    "incdeps-tree: searched (4): include libc/include third/zlite .\n"
    "incdeps-tree: 23 files, 11 with names rewritten; 5 names not in the tree (4 <...>, 1 \"...\")\n"
    "incdeps-tree: 1 \"# include\" line read as includes\n"
    "incdeps-tree: oldview: a view, not walked into\n";

/// The lines of `text`, each with its line feed.
inline std::vector<std::string> linesOf(const std::string& text) {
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
inline std::string failureLine(const std::string& err, const std::string& messages) {
  const std::vector<std::string> usual = linesOf(messages);
  std::vector<std::string> added;
  for (const std::string& line : linesOf(err)) {
    if (std::find(usual.begin(), usual.end(), line) == usual.end()) {
      added.push_back(line);
    }
  }
  return added.size() == 1 && added[0].starts_with("incdeps-tree: ") ? added[0] : "";
}

#ifndef _WIN32

/// The view's messages as incdeps-tree words them: under its own name, its
/// count of files without " to run", and a name that clashes with a file
/// "of the tree's", where there is no view.
inline std::string asTreeMessages(const std::string& view) {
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
    const std::string clash = "also a file of the view's";
    if (line.ends_with(clash + "\n")) {
      line.replace(line.size() - 1 - clash.size(), clash.size(), "also a file of the tree's");
    }
    out += line;
  }
  return out;
}

/// The directory of the python3 that the PATH names, "" when there is
/// none. The recipe puts it first on its PATH: a launcher in front of the
/// interpreter (pyenv's) costs more than the view itself.
inline const std::string& pythonDirectory() {
  static const std::string found = [] {
    TempDir dir;
    const ShellRun shell = runScript(dir.path().string(),
                                     "command -v python3 >/dev/null && python3 -I -c 'import os, sys; "
                                     "print(os.path.dirname(sys.executable))'");
    return shell.status == 0 && shell.out.size() > 1 ? shell.out.substr(0, shell.out.size() - 1) : "";
  }();
  return found;
}

inline bool hasPython() { return !pythonDirectory().empty(); }

inline int readStatus(const std::string& path) {
  const std::string text = readAll(path);
  return text.empty() ? -1 : std::stoi(text);
}

/// The README's recipe in `cwd`, run as `user` (0 for the tests' own):
/// incdeps-view with the run's options makes the view, then incdeps reads
/// the names it wrote, in the view. The view's messages come under
/// incdeps-tree's name, the status is the view's, the records the view's.
inline Outcome recipeOutcome(const Invocation& run, const fs::path& cwd, std::uint32_t user = 0) {
  TempDir out(scratchFor(user));
  if (user != 0 && ::chown(out.path().c_str(), user, user) != 0) {
    ADD_FAILURE() << "cannot give " << out.path() << " to user " << user;
  }
  std::string options;
  for (const std::string& option : optionsOf(run)) {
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
inline bool expectRecipesOutcome(const Invocation& run, const fs::path& cwd, const RunOptions& options = {}) {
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

#endif  // !_WIN32

}  // namespace treetests
