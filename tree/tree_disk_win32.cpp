// The tree's disk on Windows; see tree_disk.h.
//
// Names are bytes in the process's ANSI code page, as the core's platform
// layer opens them and as the command line gives them, so that a name listed
// here opens there and means the file the shell named. They are asked of the
// system through the wide calls, converted here: a name that the code page
// cannot spell comes back with '?' for what it lacks (never a look-alike, so
// never another file's name), and fails when it is looked at. Errors are
// GetLastError values, which platform::errorText words as FormatMessage does.
#include <windows.h>

#include <cwchar>
#include <memory>
#include <string_view>

#include "tree_disk.h"

namespace treedisk {
namespace {

/// `text`, bytes in the ANSI code page, as UTF-16.
std::wstring wide(const std::string& text) {
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  std::wstring converted(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, converted.data(), length);
  return converted;
}

/// `text`, UTF-16 from the system, as bytes in the ANSI code page.
std::string narrow(const wchar_t* text, std::size_t size) {
  if (size == 0) {
    return {};
  }
  // Without WC_NO_BEST_FIT_CHARS a character the code page lacks could come
  // out as a look-alike that names another file; with a UTF-8 code page,
  // which spells everything, the flag is refused.
  const DWORD flags = ::GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int length =
      ::WideCharToMultiByte(CP_ACP, flags, text, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
  std::string converted(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_ACP, flags, text, static_cast<int>(size), converted.data(), length, nullptr,
                        nullptr);
  return converted;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isDotOrDotDot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

/// A link is a reparse point of the symbolic link kind; other reparse points
/// (junctions, cloud files) are what their attributes say, as the system
/// passes through them.
Kind kindOf(DWORD attributes, DWORD reparseTag) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && reparseTag == IO_REPARSE_TAG_SYMLINK) {
    return Kind::kLink;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::kDirectory : Kind::kRegular;
}

struct FindCloser {
  void operator()(HANDLE find) const { ::FindClose(find); }
};

struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};

using Handle = std::unique_ptr<void, HandleCloser>;

/// `path` opened to be looked at, not read: FILE_FLAG_BACKUP_SEMANTICS opens
/// directories too; without `follow`, a link itself rather than its target.
Handle openToLookAt(const std::string& path, bool follow) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE handle =
      ::CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, flags, nullptr);
  return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

/// A file opened for reading.
class WindowsInput final : public platform::InputFile {
 public:
  explicit WindowsInput(Handle handle) : handle_(std::move(handle)) {}

  platform::IoResult read(char* into, std::size_t size) override {
    DWORD got = 0;
    const DWORD asked = size > 0x40000000U ? 0x40000000U : static_cast<DWORD>(size);
    if (::ReadFile(handle_.get(), into, asked, &got, nullptr) == 0) {
      const DWORD error = ::GetLastError();
      // The end of a pipe's data is an end, not a failure.
      return error == ERROR_BROKEN_PIPE ? platform::IoResult{}
                                        : platform::IoResult{0, static_cast<platform::ErrorCode>(error)};
    }
    return {got, 0};
  }

 private:
  Handle handle_;
};

/// A file opened for writing.
class WindowsOutput final : public platform::OutputChannel {
 public:
  explicit WindowsOutput(Handle handle) : handle_(std::move(handle)) {}

  platform::IoResult write(const char* data, std::size_t size) override {
    DWORD wrote = 0;
    const DWORD asked = size > 0x40000000U ? 0x40000000U : static_cast<DWORD>(size);
    if (::WriteFile(handle_.get(), data, asked, &wrote, nullptr) == 0) {
      return {0, static_cast<platform::ErrorCode>(::GetLastError())};
    }
    return {wrote, 0};
  }

 private:
  Handle handle_;
};

class WindowsDisk final : public Disk {
 public:
  bool list(const std::string& path, std::vector<Entry>& entries, platform::ErrorCode& error) override {
    // "C:" is the current directory of drive C, "C:\\" its root.
    const bool joined = !path.empty() && (isSeparator(path.back()) || path.back() == ':');
    const std::string pattern = joined ? path + "*" : path + "\\*";
    WIN32_FIND_DATAW found{};
    const HANDLE first = ::FindFirstFileExW(wide(pattern).c_str(), FindExInfoBasic, &found,
                                            FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    entries.clear();
    if (first == INVALID_HANDLE_VALUE) {
      const DWORD failure = ::GetLastError();
      // A drive's root has no "." or "..": empty, it matches nothing.
      const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
      if (failure == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return true;
      }
      error = static_cast<platform::ErrorCode>(failure);
      return false;
    }
    const std::unique_ptr<void, FindCloser> find(first);
    do {
      if (!isDotOrDotDot(found.cFileName)) {
        // dwReserved0 holds the reparse tag when the entry is a reparse point.
        entries.push_back({narrow(found.cFileName, std::wcslen(found.cFileName)),
                           kindOf(found.dwFileAttributes, found.dwReserved0), 0, false});
      }
    } while (::FindNextFileW(first, &found) != 0);
    const DWORD last = ::GetLastError();
    if (last != ERROR_NO_MORE_FILES) {
      error = static_cast<platform::ErrorCode>(last);
      return false;
    }
    return true;
  }

  bool status(const std::string& path, bool follow, Status& status, platform::ErrorCode& error) override {
    const Handle handle = openToLookAt(path, follow);
    if (handle == nullptr) {
      error = static_cast<platform::ErrorCode>(::GetLastError());
      return false;
    }
    status = Status{};
    if (::GetFileType(handle.get()) != FILE_TYPE_DISK) {
      return true;  // a device or a pipe: kOther, with no identity on a volume
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileInformationByHandle(handle.get(), &information) == 0) {
      error = static_cast<platform::ErrorCode>(::GetLastError());
      return false;
    }
    DWORD reparseTag = 0;
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      FILE_ATTRIBUTE_TAG_INFO tag{};
      if (::GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag, sizeof tag) != 0) {
        reparseTag = tag.ReparseTag;
      }
    }
    status.kind = kindOf(information.dwFileAttributes, reparseTag);
    status.identity = {information.dwVolumeSerialNumber,
                       (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
    if (status.kind == Kind::kRegular) {
      status.size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    }
    return true;
  }

  bool realPath(const std::string& path, std::string& real, platform::ErrorCode& error) override {
    const Handle handle = openToLookAt(path, true);
    if (handle == nullptr) {
      error = static_cast<platform::ErrorCode>(::GetLastError());
      return false;
    }
    // Into a buffer too short the call gives the length that the path needs,
    // its NUL included, and is made again with that.
    std::wstring resolved(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length = ::GetFinalPathNameByHandleW(
          handle.get(), resolved.data(), static_cast<DWORD>(resolved.size()), FILE_NAME_NORMALIZED);
      if (length == 0) {
        error = static_cast<platform::ErrorCode>(::GetLastError());
        return false;
      }
      if (length < resolved.size()) {
        resolved.resize(length);
        break;
      }
      resolved.resize(length);
    }
    // The system gives "\\?\C:\a" for a drive's path and "\\?\UNC\server\share\a"
    // for a share's: as the user writes them, "C:\a" and "\\server\share\a".
    std::wstring_view shown = resolved;
    std::wstring prefix;
    if (shown.starts_with(L"\\\\?\\UNC\\")) {
      shown.remove_prefix(8);
      prefix = L"\\\\";
    } else if (shown.starts_with(L"\\\\?\\")) {
      shown.remove_prefix(4);
    }
    const std::wstring user = prefix + std::wstring(shown);
    real = narrow(user.data(), user.size());
    return true;
  }

  std::unique_ptr<platform::InputFile> open(const std::string& path, platform::ErrorCode& error) override {
    const HANDLE handle = ::CreateFileW(wide(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      error = static_cast<platform::ErrorCode>(::GetLastError());
      return nullptr;
    }
    return std::make_unique<WindowsInput>(Handle(handle));
  }

  bool makeDirectory(const std::string& path, platform::ErrorCode& error) override {
    if (::CreateDirectoryW(wide(path).c_str(), nullptr) != 0) {
      return true;
    }
    error = static_cast<platform::ErrorCode>(::GetLastError());
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    return error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  std::unique_ptr<platform::OutputChannel> create(const std::string& path,
                                                  platform::ErrorCode& error) override {
    const HANDLE handle = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      error = static_cast<platform::ErrorCode>(::GetLastError());
      return nullptr;
    }
    return std::make_unique<WindowsOutput>(Handle(handle));
  }

  bool standardErrorIsTerminal() override {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
  }
};

/// The length of the root of `path`: "C:\" or "C:", "\\server\share\",
/// a leading separator, or nothing for a relative path.
std::size_t rootLength(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') {
    return path.size() >= 3 && isSeparator(path[2]) ? 3 : 2;
  }
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    // "\\server\share\": the two names after the two separators, and one more.
    std::size_t at = 2;
    for (int name = 0; name < 2 && at < path.size(); ++name) {
      while (at < path.size() && !isSeparator(path[at])) {
        ++at;
      }
      if (at < path.size()) {
        ++at;
      }
    }
    return at;
  }
  return !path.empty() && isSeparator(path[0]) ? 1 : 0;
}

}  // namespace

Disk& realDisk() {
  static WindowsDisk disk;
  return disk;
}

std::string directoryOf(const std::string& path) {
  // As dirname does, past the root, which stays whole: trailing separators,
  // the last name, then the separators before it go.
  const std::size_t root = rootLength(path);
  std::size_t end = path.size();
  while (end > root && isSeparator(path[end - 1])) {
    --end;
  }
  while (end > root && !isSeparator(path[end - 1])) {
    --end;
  }
  while (end > root && isSeparator(path[end - 1])) {
    --end;
  }
  return end == 0 ? "." : path.substr(0, end);
}

}  // namespace treedisk
