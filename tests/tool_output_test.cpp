// The python3 tools against a standard output that fails: a pipe whose
// reader has gone ends the run quietly, killed by SIGPIPE as incdeps is,
// and a full device gets one line on standard error and exit status 2.
// Whether the interpreter buffers its output (PYTHONUNBUFFERED) must not
// change either. POSIX only.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "run_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kTools = fs::path(INCDEPS_VIEW).parent_path().string();

struct ToolCommand {
  std::string name;                  // as the tool names itself in messages
  std::vector<std::string> command;  // run in a new empty directory
};

std::vector<ToolCommand> toolCommands() {
  return {
      {"incdeps-view", {kTools + "/incdeps-view", "--help"}},
      {"incdeps-view", {kTools + "/incdeps-view", "view", std::string(INCDEPS_FIXTURES) + "/view_tree"}},
      {"compare-with-gcc", {kTools + "/compare-with-gcc", "--help"}},
  };
}

TEST(ToolOutputTest, AClosedPipeEndsTheRunQuietlyAndAFullDeviceSaysSoWithStatus2) {
  if (!fs::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full here";
  }
  for (const ToolCommand& tool : toolCommands()) {
    for (const std::vector<std::string>& environment :
         {std::vector<std::string>{}, std::vector<std::string>{"PYTHONUNBUFFERED=1"}}) {
      SCOPED_TRACE(tool.command.back() + (environment.empty() ? "" : " with PYTHONUNBUFFERED=1"));
      // What the tool says on standard error when its output is written.
      TempDir plainDir;
      RunOptions plain;
      plain.environment = environment;
      const RunResult whole = runChild(tool.command, plainDir.path(), plain);
      ASSERT_EQ(whole.status, 0) << whole.err;
      ASSERT_FALSE(whole.out.empty());

      TempDir pipeDir;
      RunOptions closed = plain;
      closed.closedPipe = true;
      const RunResult piped = runChild(tool.command, pipeDir.path(), closed);
      EXPECT_EQ(piped.status, 128 + SIGPIPE);
      EXPECT_EQ(piped.err, whole.err);

      TempDir fullDir;
      RunOptions full = plain;
      full.stdoutPath = "/dev/full";
      const RunResult failed = runChild(tool.command, fullDir.path(), full);
      EXPECT_EQ(failed.status, 2);
      EXPECT_EQ(failed.err,
                whole.err + tool.name + ": error writing standard output: No space left on device\n");
    }
  }
}

}  // namespace
#endif
