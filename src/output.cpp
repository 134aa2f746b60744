// Buffered byte output; see output.h.
#include "output.h"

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

bool writeAll(platform::OutputChannel& channel, std::string_view bytes, platform::ErrorCode& error) {
  while (!bytes.empty()) {
    const platform::IoResult result = channel.write(bytes.data(), bytes.size());
    if (result.error != 0 || result.bytes == 0 || result.bytes > bytes.size()) {
      error = result.error;
      return false;
    }
    bytes.remove_prefix(result.bytes);
  }
  return true;
}

void Output::writeToChannel(const char* data, std::size_t size) {
  // After the first failure nothing more is written: the output is already
  // incomplete, and the failure is reported once at the end of the run.
  if (failed_) {
    return;
  }
  failed_ = !writeAll(*channel_, {data, size}, error_);
}

void writeDiagnostic(platform::OutputChannel& channel, std::string_view message) {
  static constexpr std::string_view kPrefix = "incdeps: ";
  platform::ErrorCode ignored = 0;  // if standard error fails, nowhere is left to say it
  // One write keeps the line whole where others share standard error.
  char line[4096];
  if (kPrefix.size() + message.size() + 1 <= sizeof line) {
    char* end = std::copy(kPrefix.begin(), kPrefix.end(), line);
    end = std::copy(message.begin(), message.end(), end);
    *end++ = '\n';
    writeAll(channel, {line, static_cast<std::size_t>(end - line)}, ignored);
    return;
  }
  if (writeAll(channel, kPrefix, ignored) && writeAll(channel, message, ignored)) {
    writeAll(channel, "\n", ignored);
  }
}

void writeDiagnostic(std::string_view message) { writeDiagnostic(platform::standardError(), message); }
