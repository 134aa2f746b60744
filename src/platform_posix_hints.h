// The read-ahead hints of the POSIX layer: the names to be fetched into the
// page cache ahead of their turn, and the thread that asks for them.
#pragma once

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace platform::posix {

/// open(2), retried while a signal interrupts it.
int openRetrying(const char* name, int flags);

/// The names still to be hinted, in the order they were told, and the
/// thread that hints them. Started when the disk turns out to be cold; until
/// then, or where no thread can be started, the hints are given by the
/// caller, one after the other.
///
/// The thread holds at most two descriptors, and only while it gives a hint.
/// A file whose open fails for a lack of descriptors is opened again once
/// the thread holds none and gives no more hints, so a hint can never make a
/// file fail that would open without it.
class Hints {
 public:
  Hints() = default;
  Hints(const Hints&) = delete;
  Hints& operator=(const Hints&) = delete;
  ~Hints() {
    if (worker_.joinable()) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
      }
      changed_.notify_all();
      worker_.join();
    }
  }

  void add(const char* name) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      waiting_.emplace_back(name);
    }
    if (worker_.joinable()) {
      changed_.notify_all();
    }
  }

  /// `name`'s turn has come: it, and every name told before it, need no hint
  /// any more. A name that was never told leaves the others waiting.
  void turnOf(const char* name);

  /// Has the waiting names hinted: by the thread, started on the first call,
  /// or here where it cannot be started.
  void giveAll();

  /// Whether hints may hold descriptors while a file is opened: only those
  /// that the thread gives. Those given here are done before the open.
  [[nodiscard]] bool mayHoldDescriptors() const { return worker_.joinable(); }

  /// Calls `open` with no hint under way and none given meanwhile, so that
  /// every descriptor the hints may hold is free; returns what it returns.
  template <typename Open>
  int withoutHints(Open open) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      paused_ = true;
      changed_.wait(lock, [this] { return !hinting_; });
    }
    const int fd = open();
    const int error = errno;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      paused_ = false;
    }
    changed_.notify_all();
    errno = error;
    return fd;
  }

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> waiting_;
  bool hinting_ = false;
  bool paused_ = false;
  bool stopping_ = false;
  bool workerFailed_ = false;
  std::thread worker_;
};

}  // namespace platform::posix
