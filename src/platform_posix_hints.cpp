// The read-ahead; see platform_posix_hints.h.
#include "platform_posix_hints.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform::posix {
namespace {

/// What a hint learned of the file's first bytes: nothing (no hint was
/// given, or the file is empty), that they had to be fetched, or that they
/// were in memory already.
enum class Hint { none, fetched, inMemory };

/// Whether the first bytes of the regular file open as `fd`, `size` bytes
/// long, were in memory before the file was asked for: a read that may not
/// wait tells, and is trusted only for bytes that it delivers. It is made
/// just after the request to fetch the file, so that it finds those bytes
/// still on their way from the disk (EAGAIN) rather than start a read of its
/// own: made before, on a cold disk, it would send every file's first read
/// to the disk by itself, one more request each. 0 bytes says nothing, since
/// some kernels (Linux 5.9 and 5.10) give 0 before the end of a file, and is
/// taken as not in memory.
Hint lookAtFirstBytes(int fd, off_t size) {
#if defined(RWF_NOWAIT)
  if (size == 0) {
    return Hint::none;
  }
  char first = 0;
  iovec block{&first, 1};
  const ssize_t got = ::preadv2(fd, &block, 1, 0, RWF_NOWAIT);
  if (got > 0) {
    return Hint::inMemory;
  }
  return got == 0 || errno == EAGAIN ? Hint::fetched : Hint::none;
#else
  static_cast<void>(fd);
  static_cast<void>(size);
  return Hint::none;
#endif
}

/// Asks the system to fetch the contents of the regular file `name` into
/// the page cache, and keeps nothing open: the reads go on after the close,
/// and the file is opened again, as if never hinted, in its turn. The name
/// is first opened as a path only, which opens nothing (no FIFO's writer is
/// let go, no device is touched), and the file is opened for reading through
/// that handle only when the handle shows a regular file, so that whatever
/// the name denotes meanwhile, only that regular file is opened. Every
/// failure, a lack of descriptors included, just means no hint.
Hint fetchAhead(const char* name) {
  Hint hint = Hint::none;
#if defined(O_PATH) && defined(POSIX_FADV_WILLNEED)
  const int path = openRetrying(name, O_PATH | O_CLOEXEC);
  if (path < 0) {
    return hint;
  }
  struct stat status {};
  if (::fstat(path, &status) == 0 && S_ISREG(status.st_mode)) {
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", path);
    const int fd = openWithoutAccessTime(self, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
      hint = lookAtFirstBytes(fd, status.st_size);
      ::close(fd);
    }
  }
  ::close(path);
#else
  static_cast<void>(name);
#endif
  return hint;
}

}  // namespace

int openRetrying(const char* name, int flags) {
  for (;;) {
    const int fd = ::open(name, flags);
    if (fd >= 0 || errno != EINTR) {
      return fd;
    }
  }
}

int openWithoutAccessTime(const char* name, int flags) {
#if defined(O_NOATIME)
  static int noAccessTime = O_NOATIME;
#else
  static int noAccessTime = 0;
#endif
  if (noAccessTime != 0) {
    const int fd = openRetrying(name, flags | noAccessTime);
    if (fd >= 0 || errno != EPERM) {
      return fd;
    }
    noAccessTime = 0;
  }
  return openRetrying(name, flags);
}

void Hints::turnOf(const char* name) {
  for (auto at = waiting_.begin(); at != waiting_.end(); ++at) {
    if (std::strcmp(*at, name) == 0) {
      waiting_.erase(waiting_.begin(), at + 1);
      return;
    }
  }
}

void Hints::giveWhileCold() {
  while (disk_.cold() && !waiting_.empty()) {
    const Hint hint = fetchAhead(waiting_.front());
    waiting_.pop_front();
    if (hint != Hint::none) {
      disk_.note(hint == Hint::fetched);
    }
  }
}

}  // namespace platform::posix
