// Writing the report's sections; see report_sections.h.
//
// The batches are numbered in report order and written to the report's
// output in that order, by one thread at a time: the one that holds the
// turn. A thread prints its batch into bytes of its own: copies of the
// short pieces, and views of the long runs of the laid-out entry text,
// which stays as it is until every section is written. If the batch is done
// before its turn has come, the thread leaves the bytes in the batch's slot
// and takes the next batch; the thread that finishes the batch whose turn
// it is writes it, and then every finished batch after it, in order, until
// it meets one that is not finished, whose thread is then the one to write.
// So no thread waits for another to hand the turn on, except:
//  - a thread whose batch has more than kPendingLimit bytes of copies before
//    the batch's turn has come waits for the turn, and then writes the rest
//    of the batch straight to the output;
//  - no batch is begun kSlots batches or more ahead of the turn, nor while
//    the finished batches waiting for their turns hold more than kHeldLimit
//    bytes of copies, unless it is the turn's own batch.
// The memory is therefore bounded: the batches waiting hold at most
// kHeldLimit bytes of copies plus one batch's for each thread, and a batch
// being printed not much more than kPendingLimit plus a buffer. Since the
// batches are written in order, each whole, the output is the sections in
// report order, byte for byte.
#include "report_sections.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "output.h"

namespace incdeps {
namespace {

/// Writes the section of the file at `position`.
void printSection(Output& out, const Sections& sections, SetMaker& gatherer, std::uint32_t position) {
  const Index file = sections.fileAt[position];
  const auto f = static_cast<std::size_t>(file);
  out.write("File ");
  out.write(sections.names[f]);
  out.write(" includes: \n");
  const auto c = static_cast<std::size_t>(sections.componentOf[f]);
  if (sections.gathered[c]) {
    sections.printer.printGathered(out, gatherer.gatherFile(file));
  } else {
    const SetFamily& reach = gatherer.family();
    sections.printer.printSet(out, reach, reach.setOf[c]);
  }
  out.write("\n");
}

/// The sections, as positions, cut into batches: batch b is the positions
/// from start[b] to start[b + 1].
struct Batches {
  std::vector<std::uint32_t> positions;
  std::vector<std::size_t> start;
  [[nodiscard]] std::size_t count() const { return start.size() - 1; }
};

Batches cutIntoBatches(const Sections& sections, std::size_t sectionsPerBatch) {
  Batches batches;
  for (std::size_t p = 0; p < sections.fileAt.size(); ++p) {
    if (sections.opened[static_cast<std::size_t>(sections.fileAt[p])]) {
      batches.positions.push_back(static_cast<std::uint32_t>(p));
    }
  }
  const std::size_t length = std::max<std::size_t>(1, sectionsPerBatch);
  for (std::size_t k = 0; k < batches.positions.size(); k += length) {
    batches.start.push_back(k);
  }
  batches.start.push_back(batches.positions.size());
  return batches;
}

/// What the threads share: the batches, their slots and the turn.
class Printing {
 public:
  Printing(Output& out, const Sections& sections, const Batches& batches)
      : out_(out), sections_(sections), batches_(batches), slots_(kSlots) {}

  /// Takes batches until none is left, gathering sets with `gatherer`. An
  /// exception stops all printing and is kept for rethrow; nothing is
  /// written after it.
  void work(SetMaker& gatherer) {
    Channel channel(*this);
    // The batch's bytes collect in the channel; this only spares it the
    // many short writes, and hands long pieces on as they are.
    Output buffer(channel, kBufferLength, kViewLength);
    channel.writtenBy(buffer);
    for (;;) {
      const std::size_t b = next_.fetch_add(1);
      if (b >= batches_.count() || !waitForRoom(b)) {
        return;
      }
      channel.begin(b);
      try {
        for (std::size_t k = batches_.start[b]; k < batches_.start[b + 1] && !stopped_; ++k) {
          printSection(buffer, sections_, gatherer, batches_.positions[k]);
        }
        buffer.flush();
        finish(b, channel);
      } catch (...) {
        fail(std::current_exception());
        return;
      }
    }
  }

  void rethrow() const {
    if (error_) {
      std::rethrow_exception(error_);
    }
  }

 private:
  static constexpr std::size_t kSlots = 256;
  static constexpr std::size_t kPendingLimit = std::size_t{1} << 20;
  static constexpr std::size_t kHeldLimit = std::size_t{4} << 20;
  static constexpr std::size_t kBufferLength = std::size_t{64} << 10;
  static constexpr std::size_t kViewLength = std::size_t{4} << 10;

  /// A batch's bytes in the order written: copies of what passed through
  /// a thread's buffer, and views of the printer's own bytes (the entry
  /// text, the names), which stay as they are while sections are printed.
  class Bytes {
   public:
    void add(const char* data, std::size_t size, bool copy) {
      if (copy) {
        // Copies in a row are one piece, so that they are written at once.
        if (!pieces_.empty() && pieces_.back().view == nullptr) {
          pieces_.back().size += size;
        } else {
          pieces_.push_back({nullptr, copied_.size(), size});
        }
        copied_.append(data, size);
      } else {
        pieces_.push_back({data, 0, size});
      }
    }

    /// Calls write(view) for each piece in order.
    template <typename Write>
    void forEachPiece(Write write) const {
      for (const Piece& piece : pieces_) {
        write(std::string_view(piece.view != nullptr ? piece.view : copied_.data() + piece.at, piece.size));
      }
    }

    [[nodiscard]] std::size_t copiedSize() const { return copied_.size(); }

    /// Empties it and keeps its room, for the next batch of the same thread.
    void clear() {
      copied_.clear();
      pieces_.clear();
    }

    /// Empties it and gives its room back.
    void release() {
      std::string().swap(copied_);
      std::vector<Piece>().swap(pieces_);
    }

    void swap(Bytes& other) noexcept {
      copied_.swap(other.copied_);
      pieces_.swap(other.pieces_);
    }

   private:
    struct Piece {
      const char* view;  // null: copied_[at, at + size)
      std::size_t at;
      std::size_t size;
    };
    std::string copied_;
    std::vector<Piece> pieces_;
  };

  struct Slot {
    bool done = false;
    Bytes bytes;
  };

  /// Where a thread's buffer puts its bytes: in its batch's own bytes until
  /// the batch has the turn, from then on straight into the output.
  class Channel final : public platform::OutputChannel {
   public:
    explicit Channel(Printing& printing) : printing_(printing) {}

    /// `buffer` writes to this; what it hands on from anywhere but its own
    /// buffer is the printer's own bytes, kept as views.
    void writtenBy(const Output& buffer) { buffer_ = &buffer; }

    void begin(std::size_t batch) {
      batch_ = batch;
      holding_ = false;
      pending_.clear();
    }

    platform::IoResult write(const char* data, std::size_t size) override {
      const bool copy = buffer_->buffers(data);
      if (!holding_ && copy && pending_.copiedSize() + size > kPendingLimit) {
        printing_.waitForTurn(batch_);
        holding_ = true;
        printing_.put(pending_);
        pending_.clear();
      }
      if (holding_) {
        printing_.put({data, size});
      } else {
        pending_.add(data, size, copy);
      }
      return {size, 0};  // a failure stays with the report's output
    }

    bool holding_ = false;
    Bytes pending_;
    std::size_t batch_ = 0;

   private:
    Printing& printing_;
    const Output* buffer_ = nullptr;
  };

  /// Writes to the output unless a batch threw; only the turn's holder
  /// calls it.
  void put(std::string_view bytes) {
    if (!failed_ && !bytes.empty()) {
      out_.write(bytes);
      if (out_.failed()) {
        stopped_ = true;  // nothing more would be written
      }
    }
  }

  void put(const Bytes& bytes) {
    bytes.forEachPiece([&](std::string_view piece) { put(piece); });
  }

  /// Waits until batch b may begin; false once a batch threw.
  bool waitForRoom(std::size_t b) {
    std::unique_lock<std::mutex> lock(mutex_);
    waitUntil(lock, [&] { return (b < turn_ + kSlots && held_ < kHeldLimit) || b == turn_ || failed_; });
    return !failed_;
  }

  template <typename Ready>
  void waitUntil(std::unique_lock<std::mutex>& lock, Ready ready) {
    if (!ready()) {
      ++waiting_;
      changed_.wait(lock, ready);
      --waiting_;
    }
  }

  /// Wakes the threads that wait, if any; called with the lock held.
  void wakeWaiting(std::unique_lock<std::mutex>& lock) {
    const bool anyone = waiting_ > 0;
    lock.unlock();
    if (anyone) {
      changed_.notify_all();
    }
  }

  /// Waits for batch b's turn, or until a batch threw; then this thread
  /// holds the turn.
  void waitForTurn(std::size_t b) {
    std::unique_lock<std::mutex> lock(mutex_);
    waitUntil(lock, [&] { return turn_ == b || failed_; });
  }

  /// Batch b is printed: leaves it in its slot, or, if it has the turn,
  /// writes it and the finished batches after it.
  void finish(std::size_t b, Channel& channel) {
    Bytes bytes;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!channel.holding_ && turn_ != b) {
        // The bytes move with their room, and the room is given back when
        // they are written: a free slot holds none.
        Slot& slot = slots_[b % kSlots];
        slot.bytes.swap(channel.pending_);
        slot.done = true;
        held_ += slot.bytes.copiedSize();
        return;
      }
    }
    put(channel.pending_);
    channel.pending_.clear();
    // Hands the turn on, writing every batch that is already finished.
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ++turn_;
        Slot& slot = slots_[turn_ % kSlots];
        if (!slot.done) {
          wakeWaiting(lock);  // the batch whose turn it is may wait for it
          return;
        }
        slot.done = false;
        bytes.swap(slot.bytes);
        held_ -= bytes.copiedSize();
        wakeWaiting(lock);  // a slot is free
      }
      put(bytes);
      bytes.release();
    }
  }

  void fail(std::exception_ptr error) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!error_) {
        error_ = std::move(error);
      }
      failed_ = true;
      stopped_ = true;
    }
    changed_.notify_all();
  }

  Output& out_;
  const Sections& sections_;
  const Batches& batches_;
  std::vector<Slot> slots_;  // batch b's is b % kSlots
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t turn_ = 0;     // the batch to be written next
  std::size_t held_ = 0;     // bytes copied into the slots
  std::size_t waiting_ = 0;  // threads
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stopped_{false};
  std::atomic<bool> failed_{false};  // a batch threw
  std::exception_ptr error_;
};

}  // namespace

void printSections(Output& out, const Sections& sections, const SectionBatching& batching) {
  const Batches batches = cutIntoBatches(sections, batching.sectionsPerBatch);
  const std::size_t threads = std::min(batching.threads, batches.count());
  if (threads <= 1) {
    for (const std::uint32_t position : batches.positions) {
      if (out.failed()) {
        return;
      }
      printSection(out, sections, sections.reach, position);
    }
    return;
  }
  Printing printing(out, sections, batches);
  auto help = [&] {
    std::unique_ptr<SetMaker> gatherer;
    try {
      gatherer = std::make_unique<SetMaker>(SetMaker::Gatherer{}, sections.reach);
    } catch (const std::bad_alloc&) {
      return;  // no room for one more: the others print it
    }
    printing.work(*gatherer);
  };
  std::vector<std::thread> helpers;
  try {
    while (helpers.size() + 1 < threads) {
      helpers.emplace_back(help);
    }
  } catch (const std::system_error&) {
    // Fewer threads print it, at worst this one alone.
  } catch (const std::bad_alloc&) {
  }
  printing.work(sections.reach);
  for (std::thread& helper : helpers) {
    helper.join();
  }
  printing.rethrow();
}

}  // namespace incdeps
