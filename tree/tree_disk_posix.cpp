// The tree's disk on POSIX systems; see tree_disk.h.
//
// Names are bytes, passed to the system and given back unchanged: any byte
// but NUL and '/'. Errors are errno values, which platform::errorText words
// as strerror does. No call is retried: an interrupted one fails with EINTR
// like any other, for the caller to report.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "tree_disk.h"

namespace treedisk {
namespace {

Kind kindOfMode(mode_t mode) {
  if (S_ISREG(mode)) {
    return Kind::kRegular;
  }
  if (S_ISDIR(mode)) {
    return Kind::kDirectory;
  }
  if (S_ISLNK(mode)) {
    return Kind::kLink;
  }
  return Kind::kOther;
}

/// The kind that readdir gives; for DT_UNKNOWN (file systems that do not
/// keep the type in the directory), the kind that lstat gives.
Kind kindOfEntry(const struct dirent& entry, const std::string& directory) {
#if defined(DT_UNKNOWN)
  switch (entry.d_type) {
    case DT_REG:
      return Kind::kRegular;
    case DT_DIR:
      return Kind::kDirectory;
    case DT_LNK:
      return Kind::kLink;
    case DT_UNKNOWN:
      break;
    default:
      return Kind::kOther;
  }
#endif
  const std::string path =
      directory.ends_with('/') ? directory + entry.d_name : directory + '/' + entry.d_name;
  struct stat information {};
  // An entry removed since it was listed is left to the caller's own look.
  return ::lstat(path.c_str(), &information) == 0 ? kindOfMode(information.st_mode) : Kind::kOther;
}

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

struct MemoryFreer {
  void operator()(char* memory) const { std::free(memory); }
};

/// A file opened for reading; interrupted reads are retried.
class PosixInput final : public platform::InputFile {
 public:
  explicit PosixInput(int fd) : fd_(fd) {}
  PosixInput(const PosixInput&) = delete;
  PosixInput& operator=(const PosixInput&) = delete;
  ~PosixInput() override { ::close(fd_); }

  platform::IoResult read(char* into, std::size_t size) override {
    for (;;) {
      const ssize_t got = ::read(fd_, into, size);
      if (got >= 0) {
        return {static_cast<std::size_t>(got), 0};
      }
      if (errno != EINTR) {
        return {0, errno};
      }
    }
  }

 private:
  int fd_;
};

/// A file opened for writing; interrupted writes are retried.
class PosixOutput final : public platform::OutputChannel {
 public:
  explicit PosixOutput(int fd) : fd_(fd) {}
  PosixOutput(const PosixOutput&) = delete;
  PosixOutput& operator=(const PosixOutput&) = delete;
  ~PosixOutput() override { ::close(fd_); }

  platform::IoResult write(const char* data, std::size_t size) override {
    for (;;) {
      const ssize_t wrote = ::write(fd_, data, size);
      if (wrote >= 0) {
        return {static_cast<std::size_t>(wrote), 0};
      }
      if (errno != EINTR) {
        return {0, errno};
      }
    }
  }

 private:
  int fd_;
};

class PosixDisk final : public Disk {
 public:
  bool list(const std::string& path, std::vector<Entry>& entries, platform::ErrorCode& error) override {
    const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(path.c_str()));
    if (directory == nullptr) {
      error = errno;
      return false;
    }
    entries.clear();
    for (;;) {
      // readdir tells its end from its failure only by errno.
      errno = 0;
      const struct dirent* entry = ::readdir(directory.get());
      if (entry == nullptr) {
        error = errno;
        return error == 0;
      }
      if (isDotOrDotDot(entry->d_name)) {
        continue;
      }
      // d_ino is the inode in the directory: on most file systems st_ino, but
      // for a mount point it is the directory mounted on, not the mounted root.
      entries.push_back(
          {entry->d_name, kindOfEntry(*entry, path), static_cast<std::uint64_t>(entry->d_ino), true});
    }
  }

  bool status(const std::string& path, bool follow, Status& status, platform::ErrorCode& error) override {
    struct stat information {};
    if ((follow ? ::stat(path.c_str(), &information) : ::lstat(path.c_str(), &information)) != 0) {
      error = errno;
      return false;
    }
    status.kind = kindOfMode(information.st_mode);
    status.identity = {static_cast<std::uint64_t>(information.st_dev),
                       static_cast<std::uint64_t>(information.st_ino)};
    status.size = status.kind == Kind::kRegular ? static_cast<std::uint64_t>(information.st_size) : 0;
    return true;
  }

  bool realPath(const std::string& path, std::string& real, platform::ErrorCode& error) override {
    // With a null buffer realpath allocates one as long as the path needs.
    const std::unique_ptr<char, MemoryFreer> resolved(::realpath(path.c_str(), nullptr));
    if (resolved == nullptr) {
      error = errno;
      return false;
    }
    real = resolved.get();
    return true;
  }

  std::unique_ptr<platform::InputFile> open(const std::string& path, platform::ErrorCode& error) override {
    // A terminal or a FIFO met in a tree does not become ours, and a file
    // is never created.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      error = errno;
      return nullptr;
    }
    return std::make_unique<PosixInput>(fd);
  }

  bool makeDirectory(const std::string& path, platform::ErrorCode& error) override {
    if (::mkdir(path.c_str(), 0777) == 0) {
      return true;
    }
    error = errno;
    struct stat information {};
    return error == EEXIST && ::stat(path.c_str(), &information) == 0 && S_ISDIR(information.st_mode);
  }

  std::unique_ptr<platform::OutputChannel> create(const std::string& path,
                                                  platform::ErrorCode& error) override {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
      error = errno;
      return nullptr;
    }
    return std::make_unique<PosixOutput>(fd);
  }

  bool standardErrorIsTerminal() override { return ::isatty(STDERR_FILENO) == 1; }
};

}  // namespace

Disk& realDisk() {
  static PosixDisk disk;
  return disk;
}

std::string directoryOf(const std::string& path) {
  // As dirname(3), on a copy: trailing slashes, the last name, then the
  // slashes before it go; what is left of an absolute path is at least "/".
  std::size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) {
    return path.empty() ? "." : "/";
  }
  const std::size_t slash = path.find_last_of('/', end);
  if (slash == std::string::npos) {
    return ".";
  }
  end = path.find_last_not_of('/', slash);
  return end == std::string::npos ? "/" : path.substr(0, end + 1);
}

}  // namespace treedisk
