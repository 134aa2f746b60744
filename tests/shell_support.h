// Running a shell script from a test, as a user runs the documented
// commands: the binary under test, tools/incdeps-view and the query program
// first on the PATH as `incdeps`, `incdeps-view` and `incdeps-query`, LC_ALL=C, and $FIXTURES naming the
// fixture trees. POSIX only.
#pragma once

#ifndef _WIN32
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "run_support.h"

struct ShellRun {
  std::string out;
  std::string err;  // empty when `errorsInOutput`
  int status = -1;
};

/// Runs `command` with `shell` ("sh" or "bash") in `directory`. With
/// `errorsInOutput`, standard error goes where standard output goes, in
/// the order written.
inline ShellRun runScript(const std::string& directory, const std::string& command,
                          const std::string& shell = "sh", bool errorsInOutput = false) {
  namespace fs = std::filesystem;
  TempDir capture;
  fs::create_directory(capture.path() / "bin");
  fs::create_symlink(INCDEPS_BINARY, capture.path() / "bin" / "incdeps");
  fs::create_symlink(INCDEPS_VIEW, capture.path() / "bin" / "incdeps-view");
  fs::create_symlink(INCDEPS_QUERY, capture.path() / "bin" / "incdeps-query");
  const std::string script = capture.file("script.sh");
  writeFile(script, "PATH='" + capture.file("bin") + "':$PATH\nexport LC_ALL=C\nFIXTURES='" +
                        INCDEPS_FIXTURES + "'\ncd '" + directory + "' || exit 99\n" + command + "\n");
  const std::string errors = errorsInOutput ? "2>&1" : "2>'" + capture.file("err") + "'";
  const int raw = std::system((shell + " '" + script + "' >'" + capture.file("out") + "' " + errors).c_str());
  ShellRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = readAll(capture.file("out"));
  if (!errorsInOutput) {
    run.err = readAll(capture.file("err"));
  }
  return run;
}
#endif
