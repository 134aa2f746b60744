// The platform layer on POSIX systems (Linux, macOS, the BSDs); see platform.h.
// POSIX.1-2008 calls only, and three optional ones where the system has
// them: preadv2 with RWF_NOWAIT to tell whether reads wait for the disk, and,
// once they do, O_PATH and posix_fadvise to have the next named files fetched
// while one is read (platform_posix_hints.cpp). The hints are given in turn,
// each as a file is opened, so that the disk serves the next files' reads
// side by side with the reading of the file whose turn it is.
//
// A file costs its open, its reads (the last one finds the end) and its
// close. On Linux no fstat is added to find directories: a directory opens
// read-only, but every read of it fails (EISDIR), and only after a failed
// read does the handle show what it is. Elsewhere a read of a directory
// may succeed, so the handle is looked at as soon as it is opened.
//
// Where standard output is a pipe and the system lets a pipe's buffer be
// enlarged (F_SETPIPE_SZ, Linux), the first write asks for room for one
// whole write of the report's buffer, 1 MiB, so that the reader is woken
// once a write instead of once every 64 KiB. A refusal (beyond the
// system's limit for the user) leaves the pipe as it was; the bytes written
// are the same either way.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform.h"
#include "platform_posix_hints.h"

namespace platform {
namespace {

#if defined(RWF_NOWAIT) && defined(O_PATH) && defined(POSIX_FADV_WILLNEED)
constexpr bool kCanFetchAhead = true;
#else
constexpr bool kCanFetchAhead = false;
#endif

#if defined(__linux__)
constexpr bool kReadsTellDirectories = true;
#else
constexpr bool kReadsTellDirectories = false;
#endif

/// Whether the disk is cold: then the files named next are fetched ahead.
posix::DiskTemperature disk;

IoResult readRetrying(int fd, char* into, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, into, size);
    if (got >= 0) {
      return {static_cast<std::size_t>(got), 0};
    }
    if (errno != EINTR) {
      return {0, errno};
    }
  }
}

class PosixInputFile final : public InputFile {
 public:
  /// `probe`: the first read tells whether it had to wait for the disk. A
  /// failed read looks at the handle, to say whether it is a directory's.
  PosixInputFile(int fd, bool probe) : fd_(fd), probe_(probe) {}
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;
  ~PosixInputFile() override { ::close(fd_); }

  IoResult read(char* into, std::size_t size) override {
    IoResult result;
    if (probe_) {
      probe_ = false;
      result = probeRead(into, size);
    } else {
      result = readRetrying(fd_, into, size);
    }
    if (result.error != 0) {
      struct stat status {};
      result.directory = ::fstat(fd_, &status) == 0 && S_ISDIR(status.st_mode);
    }
    return result;
  }

 private:
  /// The first read, tried first as a read that may not wait. Its answer is
  /// trusted only for bytes it delivers: EAGAIN means the first bytes are
  /// not in memory, and 0 bytes means nothing at all, since some kernels
  /// (Linux 5.9 and 5.10) give 0 before the end of the file. Either way an
  /// ordinary read follows, from the same place.
  IoResult probeRead(char* into, std::size_t size) const {
#if defined(RWF_NOWAIT)
    iovec block{into, size};
    const ssize_t got = ::preadv2(fd_, &block, 1, -1, RWF_NOWAIT);
    if (got > 0) {
      disk.note(false);
      return {static_cast<std::size_t>(got), 0};
    }
    const bool waited = got < 0 && errno == EAGAIN;
    const IoResult result = readRetrying(fd_, into, size);
    // A 0 that an ordinary read contradicts stood for "not in memory".
    disk.note(waited || (got == 0 && result.bytes > 0));
    return result;
#else
    return readRetrying(fd_, into, size);
#endif
  }

  int fd_;
  bool probe_;
};

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<InputFile> openForReading(const char* name) override {
    if (kCanFetchAhead) {
      hints_.turnOf(name);
    }
    // Read-only and without O_CREAT: a missing name stays missing. A
    // terminal named on the command line does not become ours.
    const int flags = O_RDONLY | O_NOCTTY | O_CLOEXEC;
    const int fd = posix::openWithoutAccessTime(name, flags);
    if (fd < 0) {
      return nullptr;
    }
    // A directory opens read-only without complaint but is no file to read.
    // Where its reads tell it, nothing is looked at here, and the first read
    // probes the disk whatever the file is: a FIFO or a device whose read
    // would wait only counts as one more wait.
    bool probe = kCanFetchAhead && !disk.cold();
    if (!kReadsTellDirectories) {
      struct stat status {};
      if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(fd);
        return nullptr;
      }
      probe = probe && S_ISREG(status.st_mode);
    }
    // Asked for before this file's first read waits, the next files come
    // from the disk side by side with it.
    hints_.giveWhileCold();
    return std::make_unique<PosixInputFile>(fd, probe);
  }

  void willRead(const char* name) override {
    if (!kCanFetchAhead) {
      return;
    }
    // Until the disk turns out to be cold the names told wait; from then on
    // each is fetched, the ones told before that too.
    hints_.add(name);
    hints_.giveWhileCold();
  }

 private:
  posix::Hints hints_{disk};
};

class PosixOutputChannel final : public OutputChannel {
 public:
  PosixOutputChannel(int fd, bool widenPipe) : fd_(fd), widenPipe_(widenPipe) {}

  IoResult write(const char* data, std::size_t size) override {
    if (widenPipe_) {
      widenPipe_ = false;
      widenPipe();
    }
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
  /// Asks for a pipe buffer of kPipeBytes where the channel is a pipe with
  /// less; any failure leaves it as it is.
  void widenPipe() const {
#if defined(F_SETPIPE_SZ) && defined(F_GETPIPE_SZ)
    static constexpr int kPipeBytes = 1 << 20;
    const int now = ::fcntl(fd_, F_GETPIPE_SZ);  // fails unless a pipe
    if (now > 0 && now < kPipeBytes) {
      static_cast<void>(::fcntl(fd_, F_SETPIPE_SZ, kPipeBytes));
    }
#endif
  }

  int fd_;
  bool widenPipe_;
};

}  // namespace

FileSystem& fileSystem() {
  static PosixFileSystem files;
  return files;
}

OutputChannel& standardOutput() {
  static PosixOutputChannel channel(STDOUT_FILENO, true);
  return channel;
}

OutputChannel& standardError() {
  static PosixOutputChannel channel(STDERR_FILENO, false);
  return channel;
}

std::string errorText(ErrorCode error) { return std::strerror(error); }

bool isBrokenPipe(ErrorCode error) { return error == EPIPE; }

}  // namespace platform
