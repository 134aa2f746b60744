// The platform layer on POSIX systems (Linux, macOS, the BSDs); see platform.h.
// POSIX.1-2008 calls only; posix_fadvise is used where the system has it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform.h"

namespace platform {
namespace {

class PosixInputFile final : public InputFile {
 public:
  explicit PosixInputFile(int fd) : fd_(fd) {}
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;
  ~PosixInputFile() override { ::close(fd_); }

  IoResult read(char* into, std::size_t size) override {
    for (;;) {
      const ssize_t got = ::read(fd_, into, size);
      if (got >= 0) {
        return {static_cast<std::size_t>(got), 0};
      }
      if (errno != EINTR) {
        return {0, errno};
      }
    }
  }

 private:
  int fd_;
};

int openRetrying(const char* name, int flags) {
  for (;;) {
    const int fd = ::open(name, flags);
    if (fd >= 0 || errno != EINTR) {
      return fd;
    }
  }
}

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<InputFile> openForReading(const char* name) override {
    // Read-only and without O_CREAT: a missing name stays missing. A
    // terminal named on the command line does not become ours.
    const int fd = openRetrying(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      return nullptr;
    }
    // A directory opens read-only without complaint but is no file to read.
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<PosixInputFile>(fd);
  }

  void willRead(const char* name) override {
#if defined(POSIX_FADV_WILLNEED)
    // Non-blocking, so that a FIFO or a device does not hold the run up;
    // only a regular file is given the hint.
    const int fd = openRetrying(name, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      return;
    }
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
    }
    ::close(fd);
#else
    static_cast<void>(name);
#endif
  }
};

class PosixOutputChannel final : public OutputChannel {
 public:
  explicit PosixOutputChannel(int fd) : fd_(fd) {}

  IoResult write(const char* data, std::size_t size) override {
    for (;;) {
      const ssize_t written = ::write(fd_, data, size);
      if (written > 0) {
        return {static_cast<std::size_t>(written), 0};
      }
      if (written == 0) {
        return {0, EIO};  // no progress is possible; do not spin
      }
      if (errno != EINTR) {
        return {0, errno};
      }
    }
  }

 private:
  int fd_;
};

}  // namespace

FileSystem& fileSystem() {
  static PosixFileSystem files;
  return files;
}

OutputChannel& standardOutput() {
  static PosixOutputChannel channel(STDOUT_FILENO);
  return channel;
}

OutputChannel& standardError() {
  static PosixOutputChannel channel(STDERR_FILENO);
  return channel;
}

std::string errorText(ErrorCode error) { return std::strerror(error); }

bool isBrokenPipe(ErrorCode error) { return error == EPIPE; }

}  // namespace platform
