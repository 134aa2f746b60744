// The records of what a run resolved; see records.h.
#include "records.h"

#include <memory>
#include <string_view>

#include "messages.h"
#include "output.h"

namespace incdepstree {
namespace {

// Makes the directory, then writes the includes and the files as two files of fields, stopping at
// the first failure. The layouts stay in the lambdas of writeRecords, while writeFields opens the
// channel, ends the fields and turns an error into a message that is handed back as the result.
std::string failed(const std::string& path, platform::ErrorCode error) {
  return shown(path) + ": cannot write: " + platform::errorText(error);
}

/// Writes the file at `path` with the fields that `fill` gives `field`,
/// each ended by a NUL byte; returns an empty string, or what failed.
template <typename Fill>
std::string writeFields(treedisk::Disk& disk, const std::string& path, Fill fill) {
  platform::ErrorCode error = 0;
  const std::unique_ptr<platform::OutputChannel> channel = disk.create(path, error);
  if (channel == nullptr) {
    return failed(path, error);
  }
  Output out(*channel);
  fill([&out](std::string_view text) {
    out.write(text);
    static constexpr char kEnd = '\0';
    // The length is given outright, since a view made from the pointer alone would stop at the NUL
    // and be empty.
    out.write(std::string_view(&kEnd, 1));
  });
  out.flush();
  if (out.failed()) {
    // A failure without an error code has no system text to show, so it gets its own wording.
    return out.error() != 0 ? failed(path, out.error()) : shown(path) + ": cannot write: no progress";
  }
  return {};
}

}  // namespace

std::string writeRecords(treedisk::Disk& disk, const std::string& directory,
                         const std::vector<File*>& files) {
  platform::ErrorCode error = 0;
  if (!disk.makeDirectory(directory, error)) {
    return shown(directory) + ": cannot make: " + platform::errorText(error);
  }
  std::string failure = writeFields(disk, directory + "/includes", [&](auto field) {
    field("incdeps-view includes 1");
    for (const File* file : files) {
      for (const Directive& directive : file->directives) {
        field(file->path);
        field(directive.name);
        // An include without an answer still writes its third field, so readers can count in
        // threes: a.c, x.h and no file give a.c NUL x.h NUL NUL.
        field(directive.answer != nullptr ? std::string_view(directive.answer->path) : std::string_view());
      }
    }
  });
  if (failure.empty()) {
    failure = writeFields(disk, directory + "/files", [&](auto field) {
      field("incdeps-view files 1");
      for (const File* file : files) {
        field(file->path);
        field(std::to_string(file->size));
      }
    });
  }
  return failure;
}

}  // namespace incdepstree
