// The tree's disk on POSIX systems; see tree_disk.h.
//
// Names are bytes, passed to the system and given back unchanged: any byte
// but NUL and '/'. Errors are errno values, which platform::errorText words
// as strerror does. No call is retried: an interrupted one fails with EINTR
// like any other, for the caller to report.
#include <dirent.h>
#include <sys/stat.h>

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
