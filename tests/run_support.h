// Running the real incdeps binary from a test: arguments in, the exact bytes
// of standard output and standard error and the exit status out. Every run
// also checks that the directory it ran in is left exactly as it was.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "test_support.h"

// Sanitizer builds reserve far more address space than any limit a test
// would set, and run large inputs much more slowly.
#if defined(__SANITIZE_ADDRESS__)
#define INCDEPS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define INCDEPS_SANITIZED 1
#endif
#endif
#ifndef INCDEPS_SANITIZED
#define INCDEPS_SANITIZED 0
#endif

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal
};

struct RunOptions {
  std::string stdoutPath;                          // standard output to this file, not captured
  std::function<void(std::string_view)> onOutput;  // standard output streamed here, not captured
  bool closedPipe = false;                         // standard output is a pipe nobody reads
  std::uint64_t addressSpaceLimit = 0;             // bytes, as `ulimit -v`; 0 for none
};

inline std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

using Snapshot = std::map<std::string, std::tuple<std::uintmax_t, unsigned, long long>>;

/// Names, sizes, modes and modification times of everything under `root`.
inline Snapshot snapshot(const std::filesystem::path& root) {
  Snapshot entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat status {};
    ::lstat(entry.path().c_str(), &status);
    entries[entry.path().string()] = {
        static_cast<std::uintmax_t>(status.st_size), status.st_mode,
        static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec};
  }
  return entries;
}

inline RunResult runIncdeps(const std::vector<std::string>& args, const std::string& cwd,
                            const RunOptions& options = {}) {
  TempDir capture;
  const std::string outFile = options.stdoutPath.empty() ? capture.file("out") : options.stdoutPath;
  const std::string errFile = capture.file("err");
  const Snapshot before = snapshot(cwd);
  std::string program = INCDEPS_BINARY;
  std::vector<std::string> copies(args);
  std::vector<char*> argv{program.data()};
  for (auto& arg : copies) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  int pipeEnds[2] = {-1, -1};
  const bool piped = options.closedPipe || options.onOutput;
  if (piped && ::pipe(pipeEnds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  const pid_t child = ::fork();
  if (child == 0) {
    const int outFd = piped ? pipeEnds[1] : ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (outFd < 0 || errFd < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0 || ::chdir(cwd.c_str()) != 0) {
      ::_exit(127);
    }
    if (piped) {
      ::close(pipeEnds[0]);
    }
    ::signal(SIGPIPE, SIG_DFL);
    if (options.addressSpaceLimit != 0) {
      const rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (piped) {
    ::close(pipeEnds[1]);
    if (options.closedPipe) {
      ::close(pipeEnds[0]);
    } else {
      std::vector<char> chunk(1 << 20);
      for (ssize_t got; (got = ::read(pipeEnds[0], chunk.data(), chunk.size())) != 0;) {
        if (got > 0) {
          options.onOutput({chunk.data(), static_cast<std::size_t>(got)});
        } else if (errno != EINTR) {
          break;
        }
      }
      ::close(pipeEnds[0]);
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  RunResult run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (options.stdoutPath.empty() && !piped) {
    run.out = readAll(outFile);
  }
  run.err = readAll(errFile);
  EXPECT_EQ(snapshot(cwd), before) << "the run changed " << cwd;
  return run;
}
