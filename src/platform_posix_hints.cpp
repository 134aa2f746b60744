// The read-ahead hints; see platform_posix_hints.h.
#include "platform_posix_hints.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

namespace platform::posix {
namespace {

/// Asks the system to fetch the contents of the regular file `name` into
/// the page cache, and keeps nothing open: the reads go on after the close,
/// and the file is opened again, as if never hinted, in its turn. The name
/// is first opened as a path only, which opens nothing (no FIFO's writer is
/// let go, no device is touched), and the file is opened for reading through
/// that handle only when the handle shows a regular file, so that whatever
/// the name denotes meanwhile, only that regular file is opened. Every
/// failure, a lack of descriptors included, just means no hint.
void fetchAhead(const std::string& name) {
#if defined(O_PATH) && defined(POSIX_FADV_WILLNEED)
  const int path = openRetrying(name.c_str(), O_PATH | O_CLOEXEC);
  if (path < 0) {
    return;
  }
  struct stat status {};
  if (::fstat(path, &status) == 0 && S_ISREG(status.st_mode)) {
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", path);
    const int fd = openRetrying(self, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
      ::close(fd);
    }
  }
  ::close(path);
#else
  static_cast<void>(name);
#endif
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

void Hints::turnOf(const char* name) {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (auto at = waiting_.begin(); at != waiting_.end(); ++at) {
    if (*at == name) {
      waiting_.erase(waiting_.begin(), at + 1);
      return;
    }
  }
}

void Hints::giveAll() {
  if (!worker_.joinable() && !workerFailed_) {
    try {
      worker_ = std::thread([this] { work(); });
      return;
    } catch (const std::system_error&) {
      workerFailed_ = true;
    }
  }
  if (workerFailed_) {
    for (;;) {
      std::string name;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (waiting_.empty()) {
          return;
        }
        name = std::move(waiting_.front());
        waiting_.pop_front();
      }
      fetchAhead(name);
    }
  }
}

void Hints::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || (!paused_ && !waiting_.empty()); });
    if (stopping_) {
      return;
    }
    const std::string name = std::move(waiting_.front());
    waiting_.pop_front();
    hinting_ = true;
    lock.unlock();
    fetchAhead(name);
    lock.lock();
    hinting_ = false;
    if (paused_) {
      changed_.notify_all();
    }
  }
}

}  // namespace platform::posix
