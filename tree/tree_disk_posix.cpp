// The tree's disk on POSIX systems; see tree_disk.h.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "tree_disk.h"

namespace treedisk {
namespace {

Kind kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return Kind::kDirectory;
  if (S_ISREG(mode)) return Kind::kRegular;
  if (S_ISLNK(mode)) return Kind::kLink;
  return Kind::kOther;
}

class PosixInput final : public platform::InputFile {
 public:
  explicit PosixInput(int fd) : fd_(fd) {}
  ~PosixInput() override { ::close(fd_); }
  platform::IoResult read(char* into, std::size_t size) override {
    for (;;) {
      const ssize_t got = ::read(fd_, into, size);
      if (got >= 0) return {static_cast<std::size_t>(got), 0};
      if (errno != EINTR) return {0, errno};
    }
  }

 private:
  int fd_;
};

class PosixOutput final : public platform::OutputChannel {
 public:
  explicit PosixOutput(int fd) : fd_(fd) {}
  ~PosixOutput() override { ::close(fd_); }
  platform::IoResult write(const char* data, std::size_t size) override {
    for (;;) {
      const ssize_t wrote = ::write(fd_, data, size);
      if (wrote >= 0) return {static_cast<std::size_t>(wrote), 0};
      if (errno != EINTR) return {0, errno};
    }
  }

 private:
  int fd_;
};

class PosixDisk final : public Disk {
 public:
  bool list(const std::string& path, std::vector<Entry>& entries, platform::ErrorCode& error) override {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
      error = errno;
      return false;
    }
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        error = errno;
        break;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      Entry e;
      e.name = name;
      e.inode = entry->d_ino;
      e.hasInode = true;
      switch (entry->d_type) {
        case DT_DIR:
          e.kind = Kind::kDirectory;
          break;
        case DT_REG:
          e.kind = Kind::kRegular;
          break;
        case DT_LNK:
          e.kind = Kind::kLink;
          break;
        case DT_UNKNOWN: {
          struct stat st {};
          if (::lstat((path + "/" + e.name).c_str(), &st) == 0) {
            e.kind = kindOf(st.st_mode);
            e.inode = st.st_ino;
          }
          break;
        }
        default:
          e.kind = Kind::kOther;
      }
      entries.push_back(std::move(e));
    }
    ::closedir(dir);
    return error == 0;
  }
  bool status(const std::string& path, bool follow, Status& status, platform::ErrorCode& error) override {
    struct stat st {};
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
      error = errno;
      return false;
    }
    status.kind = kindOf(st.st_mode);
    status.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    status.size = static_cast<std::uint64_t>(st.st_size);
    return true;
  }
  bool realPath(const std::string& path, std::string& real, platform::ErrorCode& error) override {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
      error = errno;
      return false;
    }
    real = resolved;
    std::free(resolved);
    return true;
  }
  std::unique_ptr<platform::InputFile> open(const std::string& path, platform::ErrorCode& error) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      error = errno;
      return nullptr;
    }
    return std::make_unique<PosixInput>(fd);
  }
  bool makeDirectory(const std::string& path, platform::ErrorCode& error) override {
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    error = errno;
    struct stat st {};
    return error == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  std::unique_ptr<platform::OutputChannel> create(const std::string& path,
                                                  platform::ErrorCode& error) override {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
      error = errno;
      return nullptr;
    }
    return std::make_unique<PosixOutput>(fd);
  }
  bool standardErrorIsTerminal() override { return ::isatty(2) == 1; }
};

}  // namespace

Disk& realDisk() {
  static PosixDisk disk;
  return disk;
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace treedisk
