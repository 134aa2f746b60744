// Running a shell script from a test, as a user runs the documented
// commands: the binary under test, tools/incdeps-view, the query program and
// the whole-tree program first on the PATH as `incdeps`, `incdeps-view`,
// `incdeps-query` and `incdeps-tree`,
// LC_ALL=C, no Python settings inherited, and $FIXTURES naming the fixture
// trees. POSIX only.
#pragma once

#ifndef _WIN32
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "run_support.h"

struct ShellRun {
  std::string out;
  std::string err;  // empty when `errorsInOutput`
  int status = -1;
};

/// `text` as one word of a shell script, whatever bytes it holds.
inline std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

/// A directory with incdeps-view and incdeps-tree, each a script that runs
/// the program with --no-system first: what the host's compiler has may not
/// change the answers. Made once, before main starts any thread: a script
/// that one thread writes while another starts a process cannot be run
/// until that process has started ("Text file busy").
inline std::filesystem::path makeNoSystemPrograms() {
  namespace fs = std::filesystem;
  static const TempDir made;
  fs::permissions(made.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  for (const auto& [name, program] : {std::pair<std::string, std::string>{"incdeps-view", INCDEPS_VIEW},
                                      std::pair<std::string, std::string>{"incdeps-tree", INCDEPS_TREE}}) {
    writeFile(made.file(name), "#!/bin/sh\nexec " + shellQuoted(program) + " --no-system \"$@\"\n");
    fs::permissions(made.path() / name, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
  }
  return made.path();
}
inline const std::filesystem::path kNoSystemPrograms = makeNoSystemPrograms();

/// Runs `command` with `shell` ("sh" or "bash") in `directory`, standard
/// input empty and the environment as runChild makes it. With
/// `errorsInOutput`, standard error goes where standard output goes, in
/// the order written; a `user` other than 0 runs it under that user and
/// group id, and then the script lies in `directory`, which that user can
/// reach where the temporary directory may be for the tests' owner only.
inline ShellRun runScript(const std::string& directory, const std::string& command,
                          const std::string& shell = "sh", bool errorsInOutput = false,
                          std::uint32_t user = 0) {
  namespace fs = std::filesystem;
  std::optional<TempDir> made;
  const TempDir& capture = user != 0 ? made.emplace(fs::path(directory)) : made.emplace();
  fs::create_directory(capture.path() / "bin");
  fs::create_symlink(INCDEPS_BINARY, capture.path() / "bin" / "incdeps");
  fs::create_symlink(kNoSystemPrograms / "incdeps-view", capture.path() / "bin" / "incdeps-view");
  fs::create_symlink(kNoSystemPrograms / "incdeps-tree", capture.path() / "bin" / "incdeps-tree");
  fs::create_symlink(INCDEPS_QUERY, capture.path() / "bin" / "incdeps-query");
  const std::string script = capture.file("script.sh");
  writeFile(script, "PATH=" + shellQuoted(capture.file("bin")) +
                        ":$PATH\nFIXTURES=" + shellQuoted(INCDEPS_FIXTURES) + "\ncd " +
                        shellQuoted(directory) + " || exit 99\n" + command + "\n");
  RunOptions options;
  options.errorsInOutput = errorsInOutput;
  options.user = user;
  const RunResult run = runChild({"/bin/" + shell, script}, directory, options);
  return {run.out, run.err, run.status};
}
#endif
