// Stand-ins for the platform layer, for the tests and the fuzz targets: an
// in-memory file system whose files return short reads and fail after a
// given number of bytes, and an output channel that takes short writes and
// fails after a given number of bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform.h"

/// The error that the fakes report. Its wording is the platform's.
constexpr platform::ErrorCode kFakeError = 5;

/// One file of the fake file system.
struct FakeFile {
  std::string bytes;
  /// The most one read returns; 0 for as much as asked. A pipe returns less
  /// than asked, a regular file all it has.
  std::size_t chunk = 0;
  /// Lengths of the reads, in turn, before `chunk` applies; lets a test put
  /// block ends at chosen places.
  std::vector<std::size_t> reads;
  /// After this many bytes, the next read fails instead.
  std::optional<std::size_t> failAfter;
  /// A directory that does not open, as where the opened handle is looked
  /// at before a read (Windows, the BSDs).
  bool directory = false;
  /// A directory that opens, as on Linux: every read fails, as a
  /// directory's.
  bool directoryThatOpens = false;
};

class FakeInputFile final : public platform::InputFile {
 public:
  explicit FakeInputFile(const FakeFile& file) : file_(file) {}

  platform::IoResult read(char* into, std::size_t size) override {
    if (file_.directoryThatOpens) {
      return {0, kFakeError, true};
    }
    if (file_.failAfter && at_ >= *file_.failAfter) {
      return {0, kFakeError};
    }
    std::size_t limit = file_.bytes.size();
    if (file_.failAfter) {
      limit = std::min(limit, *file_.failAfter);
    }
    std::size_t take = std::min(size, limit - at_);
    if (next_ < file_.reads.size()) {
      take = std::min(take, file_.reads[next_++]);
    } else if (file_.chunk != 0) {
      take = std::min(take, file_.chunk);
    }
    std::copy_n(file_.bytes.data() + at_, take, into);
    at_ += take;
    return {take, 0};
  }

 private:
  const FakeFile& file_;
  std::size_t at_ = 0;
  std::size_t next_ = 0;
};

class FakeFileSystem final : public platform::FileSystem {
 public:
  void add(const std::string& name, FakeFile file) { files_[name] = std::move(file); }

  std::unique_ptr<platform::InputFile> openForReading(const char* name) override {
    opened.emplace_back(name);
    const auto found = files_.find(name);
    if (found == files_.end() || found->second.directory) {
      return nullptr;
    }
    return std::make_unique<FakeInputFile>(found->second);
  }

  void willRead(const char* name) override { hinted.emplace_back(name); }

  std::vector<std::string> opened;
  std::vector<std::string> hinted;

 private:
  std::map<std::string, FakeFile> files_;
};

class FakeChannel final : public platform::OutputChannel {
 public:
  /// The most one write takes; 0 for all it is given.
  std::size_t chunk = 0;
  /// After this many bytes, the next write fails instead.
  std::optional<std::size_t> failAfter;
  platform::ErrorCode error = kFakeError;
  std::string written;
  std::size_t calls = 0;

  platform::IoResult write(const char* data, std::size_t size) override {
    ++calls;
    if (failAfter && written.size() >= *failAfter) {
      return {0, error};
    }
    std::size_t take = size;
    if (chunk != 0) {
      take = std::min(take, chunk);
    }
    if (failAfter) {
      take = std::min(take, *failAfter - written.size());
    }
    written.append(data, take);
    return {take, 0};
  }
};
