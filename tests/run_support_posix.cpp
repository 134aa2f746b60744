// Running a program under test on POSIX systems: fork and exec, with standard
// output and standard error sent to files or a pipe; see run_support.h.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "run_support.h"

extern char** environ;

namespace {

/// Whether an inherited variable is one that changes how a child program
/// behaves in ways no test asks for: the Python interpreter's settings, the
/// locale (every run is given LC_ALL=C instead) and the settings of the
/// tests' own stand-in for the read that may not wait.
bool isUnwantedInherited(std::string_view entry) {
  const std::string_view name = entry.substr(0, entry.find('='));
  return name.starts_with("PYTHON") || name.starts_with("LC_") || name == "LANG" || name == "LANGUAGE" ||
         name.starts_with("INCDEPS_TEST_");
}

/// The environment of a child: `extra` first, then LC_ALL=C, then what the
/// tests inherited less the variables named above and those `extra` sets,
/// so that every name appears once and a run does not depend on the
/// environment the test suite was started in.
std::vector<std::string> childEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> environment(extra);
  environment.emplace_back("LC_ALL=C");
  const auto setByExtra = [&](std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('=') + 1);
    return std::any_of(extra.begin(), extra.end(), [&](const std::string& e) { return e.starts_with(name); });
  };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!isUnwantedInherited(*entry) && !setByExtra(*entry)) {
      environment.emplace_back(*entry);
    }
  }
  return environment;
}

}  // namespace

RunResult runChild(const std::vector<std::string>& command, const std::filesystem::path& cwd,
                   const RunOptions& options) {
  TempDir capture;
  const std::string outFile = options.stdoutPath.empty() ? capture.file("out") : options.stdoutPath;
  const std::string errFile = capture.file("err");
  std::vector<std::string> copies(command);
  std::vector<char*> argv;
  for (auto& arg : copies) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  // The environment is made before the fork: the child of a process with
  // threads may only call what is safe in a signal handler.
  std::vector<std::string> environment = childEnvironment(options.environment);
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
  // A pipe nobody reads is closed at its reading end before the child
  // exists, so that its very first write finds no reader, however soon the
  // child is scheduled.
  if (options.closedPipe) {
    ::close(pipeEnds[0]);
    pipeEnds[0] = -1;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    const int outFlags = options.readOnlyStdout ? O_RDONLY | O_CREAT : O_WRONLY | O_CREAT | O_TRUNC;
    const int inFd = ::open("/dev/null", O_RDONLY);
    const int outFd = piped ? pipeEnds[1] : ::open(outFile.c_str(), outFlags, 0600);
    const int errFd =
        options.errorsInOutput ? ::dup(outFd) : ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (inFd < 0 || outFd < 0 || errFd < 0 || ::dup2(inFd, 0) < 0 || ::dup2(outFd, 1) < 0 ||
        ::dup2(errFd, 2) < 0 || ::chdir(cwd.c_str()) != 0) {
      ::_exit(127);
    }
    // The files opened for the run's output stay open only as its standard
    // descriptors, so that a descriptor limit leaves the run what it says.
    for (const int fd : {inFd, outFd, errFd, pipeEnds[0]}) {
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
    if (!options.closedPipe) {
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
  if (!options.errorsInOutput) {
    run.err = readAll(errFile);
  }
  return run;
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& cwd, const RunOptions& options) {
  const Snapshot before = snapshot(cwd);
  std::vector<std::string> command{program};
  command.insert(command.end(), args.begin(), args.end());
  RunResult run = runChild(command, cwd, options);
  EXPECT_EQ(snapshot(cwd), before) << "the run changed " << cwd;
  return run;
}
