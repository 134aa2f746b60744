// Buffered byte output for the report and the per-file messages.
//
// Everything the program prints on standard output goes through one Output,
// in the order printed. Bytes are collected in a large buffer and handed to
// the file descriptor in big writes. A failed write is remembered, further
// output is dropped, and the caller asks `failed()` at the end to report it;
// the program never pretends that an unwritable report was written.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

class Output {
 public:
  /// Writes to the file descriptor `fd` (not owned).
  explicit Output(int fd);
  /// Collects everything in `sink` instead; used by the tests.
  explicit Output(std::string& sink);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() = default;

  void write(std::string_view bytes) {
    if (bytes.empty()) {
      return;  // an empty view may have no data pointer at all
    }
    if (bytes.size() > capacity_ - used_) {
      writeSlow(bytes);
      return;
    }
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }

  /// Hands the buffered bytes on. Safe to call at any time.
  void flush();

  /// Whether a write has failed; `errorNumber()` is its errno then.
  [[nodiscard]] bool failed() const { return errorNumber_ != 0; }
  [[nodiscard]] int errorNumber() const { return errorNumber_; }

 private:
  void writeSlow(std::string_view bytes);
  void writeToDescriptor(const char* data, std::size_t size);

  static constexpr std::size_t kCapacity = std::size_t{1} << 20;

  int fd_ = -1;
  std::string* sink_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  int errorNumber_ = 0;
};

/// The program's standard output.
extern Output standardOutput;

/// Writes "incdeps: " + `message` + "\n" to standard error in one write.
void writeDiagnostic(std::string_view message);
