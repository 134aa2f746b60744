// Interface for walking a tree's directories on the disk.
//
// incdeps-tree walks a whole tree, follows its symbolic links as a compiler
// does and tells one directory or file from another by its identity, not by
// the path that reached it. Those few questions are asked here, so that the
// rest of the program reads the same on every platform; the build picks one
// implementation, tree_disk_posix.cpp or tree_disk_win32.cpp. A file opened
// here is read through the core's platform::InputFile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform.h"

namespace treedisk {

enum class Kind : std::uint8_t { kOther, kRegular, kDirectory, kLink };

/// What tells one directory or file apart from every other on the system,
/// whatever path reaches it: the device and inode on POSIX, the volume and
/// file index on Windows.
struct Identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const Identity&, const Identity&) = default;
};

struct Status {
  Kind kind = Kind::kOther;
  Identity identity;
  std::uint64_t size = 0;  // bytes, for a regular file
};

/// One entry of a directory as the directory itself lists it: a link is
/// kLink, whatever it points at.
struct Entry {
  std::string name;
  Kind kind = Kind::kOther;
  /// The entry's inode (file index) where the listing gives it at no cost;
  /// `hasInode` false where it does not, and the caller asks `status`.
  std::uint64_t inode = 0;
  bool hasInode = false;
};

class Disk {
 public:
  virtual ~Disk() = default;

  /// The entries of the directory at `path`, "." and ".." left out, in no
  /// particular order. False with `error` set when it cannot be listed.
  virtual bool list(const std::string& path, std::vector<Entry>& entries, platform::ErrorCode& error) = 0;

  /// What is at `path`; with `follow`, what a link there points at.
  /// False with `error` set when there is nothing or it cannot be looked at.
  virtual bool status(const std::string& path, bool follow, Status& status, platform::ErrorCode& error) = 0;

  /// The absolute path of `path` with every link, "." and ".." resolved, as
  /// the kernel resolves them. False with `error` set when it cannot be.
  virtual bool realPath(const std::string& path, std::string& real, platform::ErrorCode& error) = 0;

  /// Opens the file at `path` for reading; null with `error` set when it
  /// cannot be opened.
  virtual std::unique_ptr<platform::InputFile> open(const std::string& path, platform::ErrorCode& error) = 0;

  /// Makes the directory at `path`. True also when a directory is there
  /// already; false with `error` set when it cannot be made.
  virtual bool makeDirectory(const std::string& path, platform::ErrorCode& error) = 0;

  /// Creates the file at `path` for writing, or empties the one there; null
  /// with `error` set when it cannot be.
  virtual std::unique_ptr<platform::OutputChannel> create(const std::string& path,
                                                          platform::ErrorCode& error) = 0;

  /// Whether standard error is a terminal, where a progress line may be
  /// shown and taken back.
  virtual bool standardErrorIsTerminal() = 0;
};

/// The system's disk.
Disk& realDisk();

/// A command run through the system's shell, whose standard output is read
/// when it is asked for, so that it runs while the caller goes on.
class Command {
 public:
  explicit Command(const std::string& command);
  ~Command();
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  /// Waits for the command and gives what it wrote on standard output.
  /// False when it could not be run or failed. Once only.
  bool output(std::string& text);

 private:
  void* pipe_;
};

/// The directory part of a path, as a shell's `dirname` gives it for an
/// absolute path: "/a/b" gives "/a", "/a" gives "/".
std::string directoryOf(const std::string& path);

}  // namespace treedisk
