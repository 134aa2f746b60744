// Buffered byte output; see output.h.
#include "output.h"

#include <sys/uio.h>
#include <unistd.h>
#include <cerrno>

Output standardOutput(STDOUT_FILENO);

Output::Output(int fd) : fd_(fd) {}

Output::Output(std::string& sink) : sink_(&sink) {}

void Output::flush() {
  if (used_ == 0) {
    return;
  }
  writeToDescriptor(buffer_.get(), used_);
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
  if (bytes.size() <= capacity_) {
    std::memcpy(buffer_.get(), bytes.data(), bytes.size());
    used_ = bytes.size();
  } else {
    writeToDescriptor(bytes.data(), bytes.size());
  }
}

void Output::writeToDescriptor(const char* data, std::size_t size) {
  // After the first failure nothing more is written: the output is already
  // incomplete, and the failure is reported once at the end of the run.
  while (size > 0 && errorNumber_ == 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno != EINTR) {
        errorNumber_ = errno;
      }
      continue;
    }
    if (written == 0) {
      errorNumber_ = EIO;  // no progress is possible; do not spin
      break;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void writeDiagnostic(std::string_view message) {
  // No allocation here: this also reports that memory ran out.
  static constexpr std::string_view kPrefix = "incdeps: ";
  iovec parts[3] = {{const_cast<char*>(kPrefix.data()), kPrefix.size()},
                    {const_cast<char*>(message.data()), message.size()},
                    {const_cast<char*>("\n"), 1}};
  iovec* next = parts;
  int left = 3;
  while (left > 0) {
    const ssize_t written = ::writev(STDERR_FILENO, next, left);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;  // nowhere left to say it
    }
    auto done = static_cast<std::size_t>(written);
    while (left > 0 && done >= next->iov_len) {
      done -= next->iov_len;
      ++next;
      --left;
    }
    if (left > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
}
