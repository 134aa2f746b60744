// The platform layer on Windows; see platform.h.
//
// Names are the bytes that the C runtime handed to main, in the process's
// code page, so they are opened through the narrow (ANSI) calls and mean the
// same file that the shell named. Standard output and standard error are
// written through the C runtime's descriptors 1 and 2, which are text
// streams: every "\n" comes out as CR LF, as Windows programs expect.
#include <windows.h>

#include <io.h>

#include <cerrno>
#include <string>

#include "platform.h"

#if defined(__MINGW32__)
// A name is opened as given: the mingw-w64 C runtime can be built to expand
// wildcards in the arguments before main, and this tells it not to.
extern "C" {
int _dowildcard = 0;
}
#endif

namespace platform {
namespace {

class WindowsInputFile final : public InputFile {
 public:
  explicit WindowsInputFile(HANDLE handle) : handle_(handle) {}
  WindowsInputFile(const WindowsInputFile&) = delete;
  WindowsInputFile& operator=(const WindowsInputFile&) = delete;
  ~WindowsInputFile() override { ::CloseHandle(handle_); }

  IoResult read(char* into, std::size_t size) override {
    const DWORD ask = size > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(size);
    DWORD got = 0;
    if (::ReadFile(handle_, into, ask, &got, nullptr) != 0) {
      return {got, 0};
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
      return {0, 0};  // the writer of a pipe is done: its end
    }
    return {0, static_cast<ErrorCode>(error)};
  }

 private:
  HANDLE handle_;
};

class WindowsFileSystem final : public FileSystem {
 public:
  std::unique_ptr<InputFile> openForReading(const char* name) override {
    // OPEN_EXISTING never creates a file. Without FILE_FLAG_BACKUP_SEMANTICS
    // a directory does not open at all; the attribute test below makes sure.
    const HANDLE handle =
        ::CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileType(handle) == FILE_TYPE_DISK &&
        (::GetFileInformationByHandle(handle, &information) == 0 ||
         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
      ::CloseHandle(handle);
      return nullptr;
    }
    return std::make_unique<WindowsInputFile>(handle);
  }
};

/// The system error behind a failed C runtime write, for its wording.
ErrorCode writeError() {
  if (_doserrno != 0) {
    return static_cast<ErrorCode>(_doserrno);
  }
  switch (errno) {
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case EPIPE:
      return ERROR_NO_DATA;
    default:
      return ERROR_WRITE_FAULT;
  }
}

class WindowsOutputChannel final : public OutputChannel {
 public:
  explicit WindowsOutputChannel(int fd) : fd_(fd) {}

  IoResult write(const char* data, std::size_t size) override {
    const unsigned ask = size > (1U << 30) ? (1U << 30) : static_cast<unsigned>(size);
    _doserrno = 0;
    const int written = ::_write(fd_, data, ask);
    if (written > 0) {
      return {static_cast<std::size_t>(written), 0};
    }
    if (written == 0) {
      return {0, ERROR_WRITE_FAULT};  // no progress is possible; do not spin
    }
    return {0, writeError()};
  }

 private:
  int fd_;
};

}  // namespace

FileSystem& fileSystem() {
  static WindowsFileSystem files;
  return files;
}

OutputChannel& standardOutput() {
  static WindowsOutputChannel channel(1);
  return channel;
}

OutputChannel& standardError() {
  static WindowsOutputChannel channel(2);
  return channel;
}

std::string errorText(ErrorCode error) {
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string wording =
      length != 0 && text != nullptr ? std::string(text, length) : "error " + std::to_string(error);
  ::LocalFree(text);
  while (!wording.empty() && (wording.back() == '\n' || wording.back() == '\r' || wording.back() == ' ')) {
    wording.pop_back();
  }
  return wording;
}

bool isBrokenPipe(ErrorCode error) { return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA; }

}  // namespace platform
