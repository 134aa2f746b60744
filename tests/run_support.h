// Running the real incdeps binary from a test: arguments in, standard output,
// standard error and the exit status out. Every run also checks that the
// directory it ran in is left exactly as it was. Starting the process is the
// platform's part (run_support_posix.cpp, run_support_win32.cpp).
//
// On Windows standard output and standard error are text streams: every
// line end that the program writes comes out as CR LF. The run checks that
// each line feed came with its carriage return and gives the text back with
// "\n" line ends, so that one expectation serves every platform.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform.h"
#include "test_support.h"

#ifdef _WIN32
#include <atomic>
#include <thread>
#endif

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

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

/// Whether a run can be given an address-space limit: a POSIX rlimit that
/// macOS accepts but does not enforce; not under the sanitizers, which
/// reserve more than any limit a test sets.
#if defined(__APPLE__)
constexpr bool kCanLimitAddressSpace = false;
#else
constexpr bool kCanLimitAddressSpace = !kWindows && !INCDEPS_SANITIZED;
#endif

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or on POSIX 128 + signal
};

struct RunOptions {
  std::string stdoutPath;                          // standard output to this file as it is, not captured
  std::function<void(std::string_view)> onOutput;  // standard output streamed here, not captured
  bool closedPipe = false;                         // standard output is a pipe nobody reads
  bool readOnlyStdout = false;                     // standard output is a file opened only for reading
  std::uint64_t addressSpaceLimit = 0;             // bytes, as `ulimit -v`; 0 for none
  std::uint64_t openFileLimit = 0;                 // descriptors, as `ulimit -n`; 0 for none (POSIX)
  std::vector<std::string> environment;  // NAME=value entries added to the run's environment (POSIX)
  std::uint32_t user = 0;  // run under this user and group id, which root may ask; 0 keeps them (POSIX)
  bool errorsInOutput =
      false;  // standard error goes where standard output goes, in the order written (POSIX)
};

inline std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// `text` as the platform's text output writes it: on Windows every "\n"
/// becomes "\r\n".
inline std::string asTextOutput(std::string_view text) {
  std::string bytes;
  for (const char c : text) {
    if (kWindows && c == '\n') {
      bytes += '\r';
    }
    bytes += c;
  }
  return bytes;
}

/// Turns text output back into the bytes the program wrote, a chunk at a
/// time: on Windows each CR LF becomes "\n", and a line feed without its
/// carriage return is counted as a fault.
class TextOutputDecoder {
 public:
  std::string decode(std::string_view chunk) {
    if (!kWindows) {
      return std::string(chunk);
    }
    std::string text;
    for (const char c : chunk) {
      if (c == '\n' && !pendingCr_) {
        ++bareLineFeeds_;
      }
      if (pendingCr_ && c != '\n') {
        text += '\r';
      }
      pendingCr_ = c == '\r';
      if (!pendingCr_) {
        text += c;
      }
    }
    return text;
  }

  /// The rest: a carriage return that ended the last chunk.
  std::string finish() {
    const bool cr = pendingCr_;
    pendingCr_ = false;
    return cr ? "\r" : "";
  }

  [[nodiscard]] std::size_t bareLineFeeds() const { return bareLineFeeds_; }

 private:
  bool pendingCr_ = false;
  std::size_t bareLineFeeds_ = 0;
};

/// Kind, permissions, size and modification time of each entry under a root.
using Snapshot = std::map<std::string, std::tuple<int, unsigned, std::uintmax_t, long long>>;

/// Everything under `root`, named in UTF-8 on every platform.
inline Snapshot snapshot(const std::filesystem::path& root) {
  Snapshot entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::filesystem::file_status status = entry.symlink_status();
    std::error_code error;
    const std::uintmax_t size =
        status.type() == std::filesystem::file_type::regular ? entry.file_size(error) : 0;
    const long long time = entry.last_write_time(error).time_since_epoch().count();
    const std::u8string name = entry.path().u8string();
    entries[std::string(name.begin(), name.end())] = {
        static_cast<int>(status.type()), static_cast<unsigned>(status.permissions()), size, time};
  }
  return entries;
}

/// The output of a run as the program wrote it; `what` names the stream in a
/// failure when a line feed came without the platform's carriage return.
inline std::string fromTextOutput(std::string_view bytes, const char* what) {
  TextOutputDecoder decoder;
  std::string text = decoder.decode(bytes) + decoder.finish();
  EXPECT_EQ(decoder.bareLineFeeds(), 0U) << what << " has line feeds without a carriage return";
  return text;
}

/// Runs the program at `program` with `args` in the directory `cwd`.
/// Standard input is empty, the locale is LC_ALL=C, and the Python, locale
/// and test stand-in variables that the tests inherited are not passed on
/// (POSIX).
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& cwd, const RunOptions& options = {});

/// Runs incdeps with `args` in `cwd`, as runProgram runs a program.
inline RunResult runIncdeps(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                            const RunOptions& options = {}) {
  return runProgram(INCDEPS_BINARY, args, cwd, options);
}

#ifndef _WIN32
/// Runs `command` (a program's path, then its arguments) in `cwd`, as
/// runProgram runs a program, without looking at what it changes.
RunResult runChild(const std::vector<std::string>& command, const std::filesystem::path& cwd,
                   const RunOptions& options = {});
#endif

#ifdef _WIN32
/// A named pipe that gives `bytes` to the first program that opens it and
/// then breaks the connection, so that the reader's next read fails: a read
/// error after some bytes, on a source without a file position.
class BreakingNamedPipe {
 public:
  explicit BreakingNamedPipe(std::string bytes);
  BreakingNamedPipe(const BreakingNamedPipe&) = delete;
  BreakingNamedPipe& operator=(const BreakingNamedPipe&) = delete;
  ~BreakingNamedPipe();

  /// The name a program opens it by: \\.\pipe\...
  [[nodiscard]] const std::string& name() const { return name_; }
  /// The error of the read that finds the connection broken.
  [[nodiscard]] static platform::ErrorCode readError();

 private:
  void serve();

  std::string name_;
  std::string bytes_;
  void* pipe_;
  std::atomic<bool> connected_{false};
  std::thread server_;
};
#endif
