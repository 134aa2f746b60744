// Writing the report's sections; see report_sections.h.
//
// The batches are numbered in report order and written to the report's
// output in that order, by one thread at a time: the one that holds the
// turn. A thread prints its batch into bytes of its own. If the batch is
// done before its turn has come, the thread leaves the bytes in the batch's
// slot and takes the next batch; the thread that finishes the batch whose
// turn it is writes it, and then every finished batch after it, in order,
// until it meets one that is not finished, whose thread is then the one to
// write. So no thread waits for another to hand the turn on, except:
//  - a thread that has more than kPendingLimit bytes of its batch before
//    the batch's turn has come waits for the turn, and then writes the rest
//    of the batch straight to the output;
//  - no batch is begun kSlots batches or more ahead of the turn, nor
//    while the finished batches waiting for their turns hold more than
//    kHeldLimit bytes, unless it is the turn's own batch.
// The memory is therefore bounded: the batches waiting hold at most
// kHeldLimit bytes plus one batch for each thread, and a batch being
// printed not much more than kPendingLimit plus a buffer. Since the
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

Batches cutIntoBatches(const Sections& sections, const SectionBatching& batching) {
  Batches batches;
  for (std::size_t p = 0; p < sections.fileAt.size(); ++p) {
    if (sections.opened[static_cast<std::size_t>(sections.fileAt[p])]) {
      batches.positions.push_back(static_cast<std::uint32_t>(p));
    }
  }
  batches.start.push_back(0);
  if (batching.threads <= 1) {
    batches.start.push_back(batches.positions.size());
    return batches;
  }
  const std::size_t lineLength = sections.printer.averageLineLength();
  const SetFamily& reach = sections.reach.family();
  std::size_t bytes = 0;
  for (std::size_t k = 0; k < batches.positions.size(); ++k) {
    const Index file = sections.fileAt[batches.positions[k]];
    const auto c = static_cast<std::size_t>(sections.componentOf[static_cast<std::size_t>(file)]);
    const std::size_t entries =
        sections.gathered[c] ? sections.reach.gatherBound(file) : reach.sets[reach.setOf[c]].members;
    bytes += sections.names[static_cast<std::size_t>(file)].size() + entries * lineLength;
    if (k + 1 - batches.start.back() >= batching.sectionsPerBatch || bytes >= batching.bytesPerBatch) {
      batches.start.push_back(k + 1);
      bytes = 0;
    }
  }
  if (batches.start.back() != batches.positions.size()) {
    batches.start.push_back(batches.positions.size());
  }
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
    // many short writes.
    Output buffer(channel, kBufferLength);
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
  static constexpr std::size_t kHeldLimit = std::size_t{8} << 20;
  static constexpr std::size_t kBufferLength = std::size_t{64} << 10;

  struct Slot {
    bool done = false;
    std::string bytes;
  };

  /// Where a thread's buffer puts its bytes: in its batch's own bytes until
  /// the batch has the turn, from then on straight into the output.
  class Channel final : public platform::OutputChannel {
   public:
    explicit Channel(Printing& printing) : printing_(printing) {}

    void begin(std::size_t batch) {
      batch_ = batch;
      holding_ = false;
      pending_.clear();
    }

    platform::IoResult write(const char* data, std::size_t size) override {
      if (!holding_ && pending_.size() + size > kPendingLimit) {
        holding_ = printing_.waitForTurn(batch_);
        printing_.put(pending_);
        pending_.clear();
      }
      if (holding_) {
        printing_.put({data, size});
      } else {
        pending_.append(data, size);
      }
      return {size, 0};  // a failure stays with the report's output
    }

    bool holding_ = false;
    std::string pending_;
    std::size_t batch_ = 0;

   private:
    Printing& printing_;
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

  /// Waits until batch b may begin; false once a batch threw.
  bool waitForRoom(std::size_t b) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return (b < turn_ + kSlots && held_ < kHeldLimit) || b == turn_ || failed_; });
    return !failed_;
  }

  /// Waits for batch b's turn; then this thread holds it.
  bool waitForTurn(std::size_t b) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return turn_ == b || failed_; });
    return true;
  }

  /// Batch b is printed: leaves it in its slot, or, if it has the turn,
  /// writes it and the finished batches after it.
  void finish(std::size_t b, Channel& channel) {
    std::string bytes;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!channel.holding_ && turn_ != b) {
        // The bytes move with their room, and the room is given back when
        // they are written: a free slot holds none.
        Slot& slot = slots_[b % kSlots];
        slot.bytes.swap(channel.pending_);
        slot.done = true;
        held_ += slot.bytes.size();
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
          lock.unlock();
          changed_.notify_all();
          return;
        }
        slot.done = false;
        bytes.swap(slot.bytes);
        held_ -= bytes.size();
      }
      changed_.notify_all();  // a slot is free
      put(bytes);
      std::string().swap(bytes);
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
  std::size_t turn_ = 0;  // the batch to be written next
  std::size_t held_ = 0;  // bytes in the slots
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stopped_{false};
  std::atomic<bool> failed_{false};  // a batch threw
  std::exception_ptr error_;
};

}  // namespace

void printSections(Output& out, const Sections& sections, const SectionBatching& batching) {
  const Batches batches = cutIntoBatches(sections, batching);
  const std::size_t threads = std::min(
      {batching.threads, std::size_t{std::max(1U, std::thread::hardware_concurrency())}, batches.count()});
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
