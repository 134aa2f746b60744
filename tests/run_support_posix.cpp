// Running incdeps from a test on POSIX systems: fork and exec, with standard
// output and standard error sent to files or a pipe; see run_support.h.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "run_support.h"

extern char** environ;

RunResult runIncdeps(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                     const RunOptions& options) {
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
  // The environment is made before the fork: the child of a process with
  // threads may only call what is safe in a signal handler.
  std::vector<std::string> environment(options.environment);
  for (char** entry = environ; *entry != nullptr; ++entry) {
    environment.emplace_back(*entry);
  }
  std::vector<char*> envp;
  for (auto& entry : environment) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);
  int pipeEnds[2] = {-1, -1};
  const bool piped = options.closedPipe || options.onOutput;
  if (piped && ::pipe(pipeEnds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  const pid_t child = ::fork();
  if (child == 0) {
    const int outFlags = options.readOnlyStdout ? O_RDONLY | O_CREAT : O_WRONLY | O_CREAT | O_TRUNC;
    const int outFd = piped ? pipeEnds[1] : ::open(outFile.c_str(), outFlags, 0600);
    const int errFd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (outFd < 0 || errFd < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0 || ::chdir(cwd.c_str()) != 0) {
      ::_exit(127);
    }
    // The files opened for the run's output stay open only as its standard
    // descriptors, so that a descriptor limit leaves the run what it says.
    for (const int fd : {outFd, errFd, pipeEnds[0]}) {
      if (fd > 2) {
        ::close(fd);
      }
    }
    ::signal(SIGPIPE, SIG_DFL);
    if (options.addressSpaceLimit != 0) {
      const rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    if (options.openFileLimit != 0) {
      const rlimit limit{options.openFileLimit, options.openFileLimit};
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    // The group first: once the user is changed it may not be changed.
    if (options.user != 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(options.user) != 0 || ::setuid(options.user) != 0)) {
      ::_exit(126);
    }
    ::execve(argv[0], argv.data(), envp.data());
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
