// Running a program under test on Windows: CreateProcess with the arguments
// quoted the way the C runtime splits them again, and standard output and
// standard error sent to files or a pipe; see run_support.h.
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "run_support.h"

namespace {

/// `text`, bytes in the ANSI code page, as UTF-16: what the narrow calls
/// would make of it.
std::wstring widen(const std::string& text) {
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  std::wstring wide(static_cast<std::size_t>(::MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0)),
                    L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

/// `arg` quoted for a command line, so that the C runtime hands it to main
/// unchanged: backslashes double only where a quote follows them.
std::string quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    return arg;
  }
  std::string text = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    text.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    text += c;
  }
  text.append(2 * backslashes, '\\');
  return text + "\"";
}

/// An inheritable handle on `path`: written from its start, or only read.
HANDLE openForChild(const std::string& path, bool readOnly) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  if (readOnly) {
    writeFile(path, "");
  }
  return ::CreateFileA(path.c_str(), readOnly ? GENERIC_READ : GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       readOnly ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& cwd, const RunOptions& options) {
  if (options.addressSpaceLimit != 0) {
    ADD_FAILURE() << "address-space limits are a POSIX facility";
    return {};
  }
  TempDir capture;
  const std::string outFile = options.stdoutPath.empty() ? capture.file("out") : options.stdoutPath;
  const std::string errFile = capture.file("err");
  const Snapshot before = snapshot(cwd);
  // The program's name ends at the next quote and is never split further.
  std::string commandLine = "\"" + program + "\"";
  for (const auto& arg : args) {
    commandLine += " " + quoted(arg);
  }
  std::wstring wideCommandLine = widen(commandLine);

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE pipeRead = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  const bool piped = options.closedPipe || options.onOutput;
  if (piped) {
    if (::CreatePipe(&pipeRead, &out, &inherit, 0) == 0) {
      ADD_FAILURE() << "CreatePipe failed";
      return {};
    }
    ::SetHandleInformation(pipeRead, HANDLE_FLAG_INHERIT, 0);
    // A pipe nobody reads is closed at its reading end before the child
    // exists, so that its very first write finds no reader.
    if (options.closedPipe) {
      ::CloseHandle(pipeRead);
      pipeRead = INVALID_HANDLE_VALUE;
    }
  } else {
    out = openForChild(outFile, options.readOnlyStdout);
  }
  const HANDLE err = openForChild(errFile, false);
  const HANDLE in = ::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const bool started = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                       ::CreateProcessW(widen(program).c_str(), wideCommandLine.data(), nullptr, nullptr,
                                        TRUE, 0, nullptr, cwd.wstring().c_str(), &startup, &process) != 0;
  // The child holds its own copies now: the pipe breaks when it lets go.
  for (const HANDLE handle : {in, out, err}) {
    if (handle != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle);
    }
  }
  if (!started) {
    if (pipeRead != INVALID_HANDLE_VALUE) {
      ::CloseHandle(pipeRead);
    }
    ADD_FAILURE() << "cannot start " << program << ": error " << ::GetLastError();
    return {};
  }
  if (piped) {
    if (!options.closedPipe) {
      TextOutputDecoder decoder;
      std::vector<char> chunk(1 << 20);
      DWORD got = 0;
      while (::ReadFile(pipeRead, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) != 0 &&
             got > 0) {
        const std::string text = decoder.decode({chunk.data(), got});
        if (!text.empty()) {
          options.onOutput(text);
        }
      }
      if (const std::string rest = decoder.finish(); !rest.empty()) {
        options.onOutput(rest);
      }
      EXPECT_EQ(decoder.bareLineFeeds(), 0U) << "standard output has line feeds without a carriage return";
      ::CloseHandle(pipeRead);
    }
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  ::GetExitCodeProcess(process.hProcess, &exitCode);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  RunResult run;
  run.status = static_cast<int>(exitCode);
  if (options.stdoutPath.empty() && !piped) {
    run.out = fromTextOutput(readAll(outFile), "standard output");
  }
  run.err = fromTextOutput(readAll(errFile), "standard error");
  EXPECT_EQ(snapshot(cwd), before) << "the run changed " << cwd;
  return run;
}

BreakingNamedPipe::BreakingNamedPipe(std::string bytes) : bytes_(std::move(bytes)) {
  static std::atomic<int> serial{0};
  name_ =
      "\\\\.\\pipe\\incdeps-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(serial++);
  pipe_ = ::CreateNamedPipeA(name_.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 1 << 16,
                             1 << 16, 0, nullptr);
  EXPECT_NE(pipe_, INVALID_HANDLE_VALUE) << "CreateNamedPipe failed: error " << ::GetLastError();
  server_ = std::thread([this] { serve(); });
}

void BreakingNamedPipe::serve() {
  if (pipe_ == INVALID_HANDLE_VALUE) {
    return;
  }
  if (::ConnectNamedPipe(pipe_, nullptr) == 0 && ::GetLastError() != ERROR_PIPE_CONNECTED) {
    return;
  }
  connected_ = true;
  for (std::size_t at = 0; at < bytes_.size();) {
    DWORD written = 0;
    if (::WriteFile(pipe_, bytes_.data() + at, static_cast<DWORD>(bytes_.size() - at), &written, nullptr) ==
        0) {
      return;
    }
    at += written;
  }
  // Returns once the reader has taken every byte; disconnecting earlier
  // would throw away what it has not read yet.
  ::FlushFileBuffers(pipe_);
  ::DisconnectNamedPipe(pipe_);
}

BreakingNamedPipe::~BreakingNamedPipe() {
  if (!connected_) {
    // Nobody came: take the bytes ourselves, so that the server can finish.
    const HANDLE reader = ::CreateFileA(name_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (reader != INVALID_HANDLE_VALUE) {
      char chunk[4096];
      DWORD got = 0;
      while (::ReadFile(reader, chunk, sizeof chunk, &got, nullptr) != 0 && got > 0) {
      }
      ::CloseHandle(reader);
    }
  }
  server_.join();
  if (pipe_ != INVALID_HANDLE_VALUE) {
    ::CloseHandle(pipe_);
  }
}

platform::ErrorCode BreakingNamedPipe::readError() { return ERROR_PIPE_NOT_CONNECTED; }
