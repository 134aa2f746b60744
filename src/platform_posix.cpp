// The platform layer on POSIX systems (Linux, macOS, the BSDs); see platform.h.
// POSIX.1-2008 calls only, and two optional ones where the system has them:
// posix_fadvise to fetch the next named files while one is read, and preadv2
// with RWF_NOWAIT to tell whether that is worth it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>

#include "platform.h"

namespace platform {
namespace {

/// Set once reads have had to wait for the disk a few times: from then on
/// the files named next are fetched ahead. While the files come from the
/// page cache, asking for them ahead only costs time, and one file that fell
/// out of the cache does not make the cache cold.
bool diskIsCold = false;
int readsThatWaited = 0;
constexpr int kWaitsBeforeFetchingAhead = 8;

class PosixInputFile final : public InputFile {
 public:
  /// `probe`: a regular file whose first read tells whether it had to wait
  /// for the disk.
  PosixInputFile(int fd, bool probe) : fd_(fd), probe_(probe) {}
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;
  ~PosixInputFile() override { ::close(fd_); }

  IoResult read(char* into, std::size_t size) override {
#if defined(RWF_NOWAIT)
    if (probe_) {
      probe_ = false;
      // A read that may not wait: it fails with EAGAIN when the first bytes
      // are not in memory. Any other answer is an ordinary read's.
      iovec block{into, size};
      const ssize_t got = ::preadv2(fd_, &block, 1, -1, RWF_NOWAIT);
      if (got >= 0) {
        return {static_cast<std::size_t>(got), 0};
      }
      if (errno == EAGAIN) {
        diskIsCold = ++readsThatWaited >= kWaitsBeforeFetchingAhead;
      }
    }
#endif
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
  bool probe_;
};

int openRetrying(const char* name, int flags) {
  for (;;) {
    const int fd = ::open(name, flags);
    if (fd >= 0 || errno != EINTR) {
      return fd;
    }
  }
}

void closeRetaining(int fd) {
  if (fd >= 0) {
    ::close(fd);
  }
}

class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem() = default;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;
  ~PosixFileSystem() override {
    for (const Ahead& ahead : ahead_) {
      closeRetaining(ahead.fd);
    }
  }

  std::unique_ptr<InputFile> openForReading(const char* name) override {
    if (!ahead_.empty() && ahead_.front().name == name) {
      const int fetched = ahead_.front().fd;
      ahead_.pop_front();
      if (fetched >= 0) {
        return std::make_unique<PosixInputFile>(fetched, false);
      }
    }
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
    return std::make_unique<PosixInputFile>(fd, kCanFetchAhead && !diskIsCold && S_ISREG(status.st_mode));
  }

  void willRead(const char* name) override {
    if (!kCanFetchAhead) {
      return;
    }
    ahead_.push_back({name, -1, false});
    if (diskIsCold) {
      for (Ahead& ahead : ahead_) {
        fetchAhead(ahead);
      }
    }
  }

 private:
#if defined(POSIX_FADV_WILLNEED) && defined(RWF_NOWAIT)
  static constexpr bool kCanFetchAhead = true;
#else
  static constexpr bool kCanFetchAhead = false;
#endif

  /// A name told ahead, and the regular file it opened once the disk
  /// turned out to be cold.
  struct Ahead {
    std::string name;
    int fd;
    bool fetched;
  };

  /// Opens a regular file early and asks for its contents. Anything else is
  /// left alone until its turn: even a non-blocking open of a FIFO would
  /// let a writer waiting for a reader go on, only to find none.
  static void fetchAhead(Ahead& ahead) {
#if defined(POSIX_FADV_WILLNEED)
    if (ahead.fetched) {
      return;
    }
    ahead.fetched = true;
    struct stat status {};
    if (::stat(ahead.name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
      return;
    }
    // Non-blocking, and checked again on the handle, in case the name was
    // replaced by something else in between.
    const int fd = openRetrying(ahead.name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      return;
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(fd);
      return;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
    ahead.fd = fd;
#else
    static_cast<void>(ahead);
#endif
  }

  std::deque<Ahead> ahead_;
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
