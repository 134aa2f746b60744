// Buffered byte output; see output.h.
#include "output.h"

#include <algorithm>

Output standardOutput(platform::standardOutput());

Output::Output(platform::OutputChannel& channel) : channel_(&channel) {}

Output::Output(std::string& sink) : sink_(&sink) {}

void Output::flush() {
  if (used_ == 0) {
    return;
  }
  writeToChannel(buffer_.get(), used_);
  used_ = 0;
}

void Output::writeSlow(std::string_view bytes) {
  if (sink_ != nullptr) {
    sink_->append(bytes);  // a string needs no second buffer
    return;
  }
  if (buffer_ == nullptr) {
    // Allocated on first use, inside the run, where running out of memory
    // is reported like anywhere else.
    buffer_.reset(new char[kCapacity]);
    capacity_ = kCapacity;
    write(bytes);
    return;
  }
  flush();
  if (bytes.size() < kDirectLength) {
    std::memcpy(buffer_.get(), bytes.data(), bytes.size());
    used_ = bytes.size();
  } else {
    writeToChannel(bytes.data(), bytes.size());
  }
}

void Output::writeToChannel(const char* data, std::size_t size) {
  // After the first failure nothing more is written: the output is already
  // incomplete, and the failure is reported once at the end of the run.
  while (size > 0 && !failed_) {
    const platform::IoResult result = channel_->write(data, size);
    if (result.error != 0 || result.bytes == 0 || result.bytes > size) {
      failed_ = true;
      error_ = result.error;
      break;
    }
    data += result.bytes;
    size -= result.bytes;
  }
}

namespace {

void writeAll(platform::OutputChannel& channel, std::string_view bytes) {
  while (!bytes.empty()) {
    const platform::IoResult result = channel.write(bytes.data(), bytes.size());
    if (result.error != 0 || result.bytes == 0 || result.bytes > bytes.size()) {
      return;  // nowhere left to say it
    }
    bytes.remove_prefix(result.bytes);
  }
}

}  // namespace

void writeDiagnostic(platform::OutputChannel& channel, std::string_view message) {
  static constexpr std::string_view kPrefix = "incdeps: ";
  // One write keeps the line whole where others share standard error.
  char line[4096];
  if (kPrefix.size() + message.size() + 1 <= sizeof line) {
    char* end = std::copy(kPrefix.begin(), kPrefix.end(), line);
    end = std::copy(message.begin(), message.end(), end);
    *end++ = '\n';
    writeAll(channel, {line, static_cast<std::size_t>(end - line)});
    return;
  }
  writeAll(channel, kPrefix);
  writeAll(channel, message);
  writeAll(channel, "\n");
}

void writeDiagnostic(std::string_view message) { writeDiagnostic(platform::standardError(), message); }
