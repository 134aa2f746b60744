// The read-ahead of the POSIX layer: whether the disk is cold, and the hints
// that have the next named files fetched into the page cache while one file
// is read. Everything here runs in turn with the reading, on the one thread.
#pragma once

#include <bit>
#include <cstdint>
#include <deque>

namespace platform::posix {

/// open(2), retried while a signal interrupts it.
int openRetrying(const char* name, int flags);

/// openRetrying, asking also that reads leave the file's access time alone,
/// which spares every read the kernel's check whether to update it. Only
/// the file's owner may ask that: the first file that refuses it (EPERM) is
/// opened again without, and from then on no file asks it. A name that
/// opens this way opens the other way too, and the other way decides a
/// failure.
int openWithoutAccessTime(const char* name, int flags);

/// Whether reads have lately had to wait for the disk. Each read that could
/// tell counts: the first read of a file while the disk counts as warm, and
/// the look at a file's first bytes that comes with its hint while the disk
/// counts as cold. The disk counts as cold from 8 waits among the last 64
/// such reads on. While the files come from the page cache, hints only cost
/// time, and one file that fell out of the cache does not make the cache
/// cold. Nor do waits spread thinly over a long run: a read that may not wait
/// also gives up now and then on bytes that are in memory (about one file in
/// a few hundred of a warm tree, here), so only waits close together count.
class DiskTemperature {
 public:
  void note(bool waited) {
    last_ = last_ << 1 | (waited ? 1U : 0U);
    cold_ = std::popcount(last_) >= kWaitsForCold;
  }
  [[nodiscard]] bool cold() const { return cold_; }

 private:
  static constexpr int kWaitsForCold = 8;
  std::uint64_t last_ = 0;  // one bit a read, the latest lowest: 1 if it waited
  bool cold_ = false;
};

/// The names told to be read soon, in the order told, until their turn
/// comes; and their hints, given in turn while the disk is cold. A hint
/// holds no descriptor once it returns, so a file opened in its turn finds
/// every descriptor that it would find without read-ahead.
class Hints {
 public:
  explicit Hints(DiskTemperature& disk) : disk_(disk) {}

  /// `name` will be opened after the names told before it; it is kept, not
  /// copied, until its turn.
  void add(const char* name) { waiting_.push_back(name); }

  /// `name`'s turn has come: it, and every name told before it, need no hint
  /// any more. A name that was never told leaves the others waiting.
  void turnOf(const char* name);

  /// Hints the waiting names, in order, while the disk counts as cold. Each
  /// hint also tells the disk's temperature whether that file's first bytes
  /// were in memory already, so that once the files come from memory again
  /// the hints stop, and the rest of the run costs what a warm run costs.
  void giveWhileCold();

 private:
  DiskTemperature& disk_;
  std::deque<const char*> waiting_;
};

}  // namespace platform::posix
