// The records of what a run resolved; see records.h.
#include "records.h"

#include <memory>
#include <string_view>

#include "messages.h"

namespace incdepstree {
namespace {

/// Fields collected and written in large pieces; the first failure is kept.
class FieldWriter {
 public:
  explicit FieldWriter(platform::OutputChannel& channel) : channel_(channel) {}

  void field(std::string_view text) {
    buffer_.append(text).append(1, '\0');
    if (buffer_.size() >= kFlushAt) {
      flush();
    }
  }

  /// Hands on what is collected; returns the first error, or 0.
  platform::ErrorCode flush() {
    std::size_t done = 0;
    while (error_ == 0 && done < buffer_.size()) {
      const platform::IoResult wrote = channel_.write(buffer_.data() + done, buffer_.size() - done);
      error_ = wrote.error;
      done += wrote.bytes;
    }
    buffer_.clear();
    return error_;
  }

 private:
  static constexpr std::size_t kFlushAt = std::size_t{1} << 20;
  platform::OutputChannel& channel_;
  std::string buffer_;
  platform::ErrorCode error_ = 0;
};

std::string failed(const std::string& path, platform::ErrorCode error) {
  return shown(path) + ": cannot write: " + platform::errorText(error);
}

}  // namespace

std::string writeRecords(treedisk::Disk& disk, const std::string& directory,
                         const std::vector<File*>& files) {
  platform::ErrorCode error = 0;
  if (!disk.makeDirectory(directory, error)) {
    return shown(directory) + ": cannot make: " + platform::errorText(error);
  }
  const std::string includesPath = directory + "/includes";
  const std::string filesPath = directory + "/files";
  {
    const std::unique_ptr<platform::OutputChannel> out = disk.create(includesPath, error);
    if (out == nullptr) {
      return failed(includesPath, error);
    }
    FieldWriter fields(*out);
    fields.field("incdeps-view includes 1");
    for (const File* file : files) {
      for (const Directive& directive : file->directives) {
        fields.field(file->path);
        fields.field(directive.name);
        fields.field(directive.answer != nullptr ? std::string_view(directive.answer->path)
                                                 : std::string_view());
      }
    }
    if ((error = fields.flush()) != 0) {
      return failed(includesPath, error);
    }
  }
  const std::unique_ptr<platform::OutputChannel> out = disk.create(filesPath, error);
  if (out == nullptr) {
    return failed(filesPath, error);
  }
  FieldWriter fields(*out);
  fields.field("incdeps-view files 1");
  for (const File* file : files) {
    fields.field(file->path);
    fields.field(std::to_string(file->size));
  }
  if ((error = fields.flush()) != 0) {
    return failed(filesPath, error);
  }
  return {};
}

}  // namespace incdepstree
