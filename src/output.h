// Buffered byte output for the report and the per-file messages.
//
// Everything the program prints on standard output goes through one Output,
// in the order printed. Bytes are collected in a large buffer and handed to
// the output channel in big writes. A failed write is remembered, further
// output is dropped, and the caller asks `failed()` at the end to report it;
// the program never pretends that an unwritable report was written.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform.h"

class Output {
 public:
  /// Writes to `channel` (not owned), collecting short pieces in a buffer;
  /// long pieces are handed on as they are, after what is buffered.
  explicit Output(platform::OutputChannel& channel);
  /// Collects everything in `sink` instead; used by the tests.
  explicit Output(std::string& sink);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() = default;

  void write(std::string_view bytes) {
    const std::size_t size = bytes.size();
    if (size - 1 < kShort && capacity_ - used_ >= kShort) {
      copyShort(buffer_.get() + used_, bytes.data(), size);
      used_ += size;
      return;
    }
    if (bytes.empty()) {
      return;  // an empty view may have no data pointer at all
    }
    if (size > capacity_ - used_ || size >= kDirectLength) {
      writeSlow(bytes);
      return;
    }
    std::memcpy(buffer_.get() + used_, bytes.data(), size);
    used_ += size;
  }

  /// The free part of the buffer, [at, end), for a caller that copies many
  /// short pieces itself and then says with `commit` how far it filled it.
  /// Empty before the first write and when collecting into a string, and no
  /// other write may come between the two calls.
  struct Room {
    char* at = nullptr;
    char* end = nullptr;
  };
  Room room() {
    char* const start = buffer_.get();
    return start == nullptr ? Room{} : Room{start + used_, start + capacity_};
  }
  void commit(const Room& filled) {
    if (filled.at != nullptr) {
      used_ = static_cast<std::size_t>(filled.at - buffer_.get());
    }
  }

  /// Hands the buffered bytes on. Safe to call at any time.
  void flush();

  /// Whether a write has failed; `error()` says why then.
  [[nodiscard]] bool failed() const { return failed_; }
  [[nodiscard]] platform::ErrorCode error() const { return error_; }

 private:
  /// Copies 1 to kShort bytes with two fixed-size copies that may overlap:
  /// most of what is written is a line of a few dozen bytes, and a call of
  /// the general copy for each costs more than the copy itself.
  static void copyShort(char* to, const char* from, std::size_t size) {
    if (size >= 32) {
      std::memcpy(to, from, 32);
      std::memcpy(to + size - 32, from + size - 32, 32);
    } else if (size >= 16) {
      std::memcpy(to, from, 16);
      std::memcpy(to + size - 16, from + size - 16, 16);
    } else if (size >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + size - 4, from + size - 4, 4);
    } else {
      to[0] = from[0];
      to[size / 2] = from[size / 2];
      to[size - 1] = from[size - 1];
    }
  }

  void writeSlow(std::string_view bytes);
  void writeToChannel(const char* data, std::size_t size);

  static constexpr std::size_t kCapacity = std::size_t{1} << 20;
  static constexpr std::size_t kShort = 64;
  // Pieces from this length on are handed on as they are, after what is
  // buffered: copying them first would cost more than the extra write.
  static constexpr std::size_t kDirectLength = std::size_t{1} << 16;

  platform::OutputChannel* channel_ = nullptr;
  std::string* sink_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  bool failed_ = false;
  platform::ErrorCode error_ = 0;
};

/// The program's standard output.
extern Output standardOutput;

/// Hands all of `bytes` to `channel`, however many writes that takes.
/// Returns false when a write fails or makes no progress; `error` is then
/// its error (0 when it named none). Allocates nothing.
bool writeAll(platform::OutputChannel& channel, std::string_view bytes, platform::ErrorCode& error);

/// Writes "incdeps: " + `message` + "\n" to `channel`, in one write where it
/// fits in a small buffer. Allocates nothing, so that it can also say that
/// memory ran out.
void writeDiagnostic(platform::OutputChannel& channel, std::string_view message);

/// The same, to standard error.
void writeDiagnostic(std::string_view message);
