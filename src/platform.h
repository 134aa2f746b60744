// The operating system, behind one narrow interface.
//
// Everything incdeps asks of the system goes through here: opening a named
// file for reading, reading it in blocks, hinting which files come next, and
// writing to standard output and standard error. The interfaces are abstract
// so that the tests can put a file system and output channels in their place
// that return short reads, short writes and errors on demand. The build picks
// one implementation, platform_posix.cpp or platform_win32.cpp; no other file
// includes a system header.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

/// An error reported by the system; 0 means none. The values and their
/// wording (`errorText`) belong to the platform.
using ErrorCode = int;

/// What one read or write did: `bytes` transferred, or a failure in `error`.
struct IoResult {
  std::size_t bytes = 0;
  ErrorCode error = 0;
  /// With an error from a read: what was opened is a directory. Where the
  /// system opens a directory for reading without complaint, it is its
  /// first read that tells, so that no file pays for a look of its own.
  bool directory = false;
};

/// A file opened for reading. Closed when destroyed.
class InputFile {
 public:
  virtual ~InputFile() = default;

  /// Reads up to `size` bytes into `into`. May return fewer bytes than asked
  /// before the end (a pipe, a terminal); 0 bytes without an error means the
  /// end of the file. Interrupted calls are retried inside.
  virtual IoResult read(char* into, std::size_t size) = 0;
};

/// Opening files by name.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// Opens `name`, a NUL-terminated string of bytes passed on unchanged, for
  /// reading. Never creates, truncates or changes a file. Returns null when
  /// the name cannot be opened. A directory either gives null too or, where
  /// the system opens one without complaint (Linux), a file whose first read
  /// fails with `directory` set; either way it is told by the opened handle,
  /// not by a second look at the name.
  virtual std::unique_ptr<InputFile> openForReading(const char* name) = 0;

  /// Tells the system that `name` will be opened soon, after the names told
  /// before it, so that it can start fetching the file from the disk. The
  /// name is kept, not copied: it must stay as it is until it is opened (the
  /// command line's names do). Does
  /// nothing where the platform has no way to say so. Never blocks on, and
  /// never changes, anything that is not a regular file; the names are still
  /// opened, and their failures reported, in their turn.
  virtual void willRead(const char* name) { static_cast<void>(name); }
};

/// Standard output or standard error.
class OutputChannel {
 public:
  virtual ~OutputChannel() = default;

  /// Writes up to `size` bytes of `data` (size > 0): returns at least one
  /// byte written, or an error. Interrupted calls are retried inside.
  /// Where the platform's standard streams are text streams, each "\n"
  /// comes out as that platform's line end.
  virtual IoResult write(const char* data, std::size_t size) = 0;
};

/// The real file system, and the process's standard output and error.
FileSystem& fileSystem();
OutputChannel& standardOutput();
OutputChannel& standardError();

/// The platform's wording of `error`, without a trailing line end.
std::string errorText(ErrorCode error);

/// Whether `error` says that the reader of a pipe went away.
bool isBrokenPipe(ErrorCode error);

}  // namespace platform
