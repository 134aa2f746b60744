// The tree's disk on the real system: what listing, looking at and resolving
// give for the files, directories and links of a directory the test makes.
#include "tree_disk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform.h"
#include "test_support.h"

#ifndef _WIN32
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
constexpr platform::ErrorCode kNotFound = 2;  // ERROR_FILE_NOT_FOUND
#else
constexpr char kSeparator = '/';
#endif

const char* kindName(treedisk::Kind kind) {
  switch (kind) {
    case treedisk::Kind::kRegular:
      return "regular";
    case treedisk::Kind::kDirectory:
      return "directory";
    case treedisk::Kind::kLink:
      return "link";
    case treedisk::Kind::kOther:
      break;
  }
  return "other";
}

/// What failed with `error`, as the tests expect it: the wording on POSIX,
/// where it is strerror's, the code on Windows, where wine words it its own way.
void expectNotFound(platform::ErrorCode error) {
#ifdef _WIN32
  EXPECT_EQ(error, kNotFound);
#else
  EXPECT_EQ(platform::errorText(error), "No such file or directory");
#endif
}

/// Whether a name of `path` between separators is "." or "..".
bool hasDotName(const std::string& path) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find(kSeparator, start);
    const std::string name = path.substr(start, end - start);
    if (name == "." || name == "..") {
      return true;
    }
    if (end == std::string::npos) {
      return false;
    }
    start = end + 1;
  }
}

/// The entries of `path` as "name kind", sorted.
std::vector<std::string> listing(const std::string& path) {
  std::vector<treedisk::Entry> entries;
  platform::ErrorCode error = 0;
  EXPECT_TRUE(treedisk::realDisk().list(path, entries, error)) << platform::errorText(error);
  std::vector<std::string> shown;
  shown.reserve(entries.size());
  for (const treedisk::Entry& entry : entries) {
    shown.push_back(entry.name + " " + kindName(entry.kind));
  }
  std::sort(shown.begin(), shown.end());
  return shown;
}

treedisk::Status status(const std::string& path, bool follow) {
  treedisk::Status found;
  platform::ErrorCode error = 0;
  EXPECT_TRUE(treedisk::realDisk().status(path, follow, found, error))
      << path << ": " << platform::errorText(error);
  return found;
}

std::string realPath(const std::string& path) {
  std::string real;
  platform::ErrorCode error = 0;
  EXPECT_TRUE(treedisk::realDisk().realPath(path, real, error)) << path << ": " << platform::errorText(error);
  return real;
}

class TreeDiskTest : public testing::Test {
 protected:
  TreeDiskTest() {
    fs::create_directories(fs::path(dir_.file("d")));
    writeFile(at("f.h"), "hello");
  }

  [[nodiscard]] std::string at(const std::string& name) const { return dir_.file(name); }

  /// Links beside f.h and d: to each, and to nothing. False where they
  /// cannot be made: the mingw-w64 C++ library does not make links, and
  /// wine's system calls for them make none.
  bool makeLinks() {
    std::error_code error;
    fs::create_symlink("f.h", fs::path(at("to-f")), error);
    if (!error) {
      fs::create_directory_symlink("d", fs::path(at("to-d")), error);
    }
    if (!error) {
      fs::create_symlink("gone", fs::path(at("dangling")), error);
    }
    return !error;
  }

  TempDir dir_;
};

TEST_F(TreeDiskTest, ListGivesFilesAndDirectories) {
  writeFile(at("d/inner.h"), "");
  EXPECT_EQ(listing(dir_.path().string()), (std::vector<std::string>{"d directory", "f.h regular"}));
  EXPECT_EQ(listing(at("d")), (std::vector<std::string>{"inner.h regular"}));
  // A trailing separator names the same directory.
  EXPECT_EQ(listing(at("d/")), (std::vector<std::string>{"inner.h regular"}));
}

TEST_F(TreeDiskTest, ListGivesLinksAsLinksWhateverTheyPointAt) {
  if (!makeLinks()) {
    GTEST_SKIP() << "this platform cannot make links here";
  }
  EXPECT_EQ(
      listing(dir_.path().string()),
      (std::vector<std::string>{"d directory", "dangling link", "f.h regular", "to-d link", "to-f link"}));
}

TEST_F(TreeDiskTest, ListGivesTheInodeWhereTheListingHasIt) {
  std::vector<treedisk::Entry> entries;
  platform::ErrorCode error = 0;
  ASSERT_TRUE(treedisk::realDisk().list(dir_.path().string(), entries, error));
  ASSERT_EQ(entries.size(), 2U);
  for (const treedisk::Entry& entry : entries) {
    SCOPED_TRACE(entry.name);
#ifdef _WIN32
    EXPECT_FALSE(entry.hasInode);
#else
    ASSERT_TRUE(entry.hasInode);
    EXPECT_EQ(entry.inode, status(at(entry.name), false).identity.inode);
#endif
  }
}

TEST_F(TreeDiskTest, ListGivesNamesAsTheirBytes) {
  // Names that start with dots are entries like any other; only "." and
  // ".." are left out.
#ifdef _WIN32
  // Bytes in the ANSI code page (UTF-8 under wine, as cmake/wine-run sets it).
  const std::vector<std::string> names = {".x", "..x", "\xc3\xa9t\xc3\xa9.h"};
#else
  // Every byte that a name may hold, in one name.
  std::string everyByte;
  for (int byte = 1; byte < 256; ++byte) {
    if (byte != '/') {
      everyByte += static_cast<char>(byte);
    }
  }
  const std::vector<std::string> names = {".x", "..x", "...", "\xc3\xa9t\xc3\xa9.h", "\xff\xfe", everyByte};
#endif
  TempDir other;
  std::vector<std::string> expected;
  for (const std::string& name : names) {
    writeFile(other.file(name), "");
    expected.push_back(name + " regular");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listing(other.path().string()), expected);
}

TEST_F(TreeDiskTest, ListOfAnEmptyDirectoryIsEmpty) {
  EXPECT_EQ(listing(at("d")), std::vector<std::string>{});
}

TEST_F(TreeDiskTest, ListFailsWhereThereIsNoDirectory) {
  std::vector<treedisk::Entry> entries;
  platform::ErrorCode error = 0;
  EXPECT_FALSE(treedisk::realDisk().list(at("missing"), entries, error));
  EXPECT_NE(error, 0);
#ifndef _WIN32
  EXPECT_EQ(platform::errorText(error), "No such file or directory");
#endif
  error = 0;
  EXPECT_FALSE(treedisk::realDisk().list(at("f.h"), entries, error));
  EXPECT_NE(error, 0);
#ifndef _WIN32
  EXPECT_EQ(platform::errorText(error), "Not a directory");
#endif
}

#ifndef _WIN32
TEST_F(TreeDiskTest, ListFailsWhereTheUserMayNotRead) {
  // In a child that runs as nobody when the test runs as root (root reads
  // any directory), so that the permission is what is checked: the child
  // starts inside the temporary directory, whatever lets it reach that, and
  // lists a directory that it may read and one that it may not.
  fs::create_directory(fs::path(at("closed")));
  fs::permissions(fs::path(at("closed")), fs::perms::none);
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  enum Outcome { kAsExpected, kCannotDrop, kOpenNotListed, kClosedListed, kClosedOtherError };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr gid_t kNobody = 65534;
    if (::chdir(dir_.path().c_str()) != 0 ||
        (::geteuid() == 0 &&
         (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))) {
      ::_exit(kCannotDrop);
    }
    std::vector<treedisk::Entry> entries;
    platform::ErrorCode error = 0;
    if (!treedisk::realDisk().list("d", entries, error)) {
      ::_exit(kOpenNotListed);
    }
    if (treedisk::realDisk().list("closed", entries, error)) {
      ::_exit(kClosedListed);
    }
    ::_exit(error == EACCES ? kAsExpected : kClosedOtherError);
  }
  int wait = 0;
  ASSERT_EQ(::waitpid(child, &wait, 0), child);
  fs::permissions(fs::path(at("closed")), fs::perms::owner_all);
  ASSERT_TRUE(WIFEXITED(wait));
  EXPECT_EQ(WEXITSTATUS(wait), kAsExpected)
      << "1: cannot drop privileges, 2: d not listed, 3: closed listed, 4: closed gave another error";
  EXPECT_EQ(platform::errorText(EACCES), "Permission denied");
}
#endif

TEST_F(TreeDiskTest, StatusGivesKindSizeAndIdentity) {
  writeFile(at("empty.h"), "");
  writeFile(at("large.h"), std::string(70000, 'x'));
  EXPECT_EQ(status(at("f.h"), true).kind, treedisk::Kind::kRegular);
  EXPECT_EQ(status(at("f.h"), true).size, 5U);
  EXPECT_EQ(status(at("empty.h"), true).size, 0U);
  EXPECT_EQ(status(at("large.h"), true).size, 70000U);
  EXPECT_EQ(status(at("d"), false).kind, treedisk::Kind::kDirectory);
  EXPECT_EQ(status(at("d"), false).size, 0U);
  // One directory by three paths, two files of the same bytes.
  writeFile(at("g.h"), "hello");
  EXPECT_EQ(status(at("d"), true).identity, status(at("d/."), true).identity);
  EXPECT_EQ(status(at("d"), true).identity, status(at("d/../d"), true).identity);
  EXPECT_FALSE(status(at("f.h"), true).identity == status(at("g.h"), true).identity);
  EXPECT_FALSE(status(at("f.h"), true).identity == status(at("d"), true).identity);
}

TEST_F(TreeDiskTest, StatusFailsWhereThereIsNothing) {
  treedisk::Status found;
  for (const bool follow : {false, true}) {
    platform::ErrorCode error = 0;
    EXPECT_FALSE(treedisk::realDisk().status(at("missing"), follow, found, error));
    expectNotFound(error);
  }
}

TEST_F(TreeDiskTest, StatusFollowsALinkOnlyWhenAsked) {
  if (!makeLinks()) {
    GTEST_SKIP() << "this platform cannot make links here";
  }
  const treedisk::Status directory = status(at("d"), false);
  EXPECT_EQ(status(at("to-d"), true).kind, treedisk::Kind::kDirectory);
  EXPECT_EQ(status(at("to-d"), true).identity, directory.identity);
  EXPECT_EQ(status(at("to-d"), false).kind, treedisk::Kind::kLink);
  EXPECT_FALSE(status(at("to-d"), false).identity == directory.identity);
  EXPECT_EQ(status(at("to-f"), true).kind, treedisk::Kind::kRegular);
  EXPECT_EQ(status(at("to-f"), true).size, 5U);
  EXPECT_EQ(status(at("to-f"), true).identity, status(at("f.h"), false).identity);
  EXPECT_EQ(status(at("to-f"), false).kind, treedisk::Kind::kLink);
  EXPECT_EQ(status(at("to-f"), false).size, 0U);
  // A link to nothing is there to look at, not to follow.
  EXPECT_EQ(status(at("dangling"), false).kind, treedisk::Kind::kLink);
  treedisk::Status followed;
  platform::ErrorCode error = 0;
  EXPECT_FALSE(treedisk::realDisk().status(at("dangling"), true, followed, error));
  expectNotFound(error);
}

TEST_F(TreeDiskTest, RealPathIsAbsoluteWithDotsResolved) {
  const std::string base = realPath(dir_.path().string());
  ASSERT_FALSE(base.empty());
  EXPECT_FALSE(hasDotName(base)) << base;
#ifdef _WIN32
  EXPECT_EQ(base.substr(1, 2), ":\\") << base;
#else
  EXPECT_EQ(base.front(), '/');
#endif
  EXPECT_EQ(status(base, true).identity, status(dir_.path().string(), true).identity);
  EXPECT_EQ(realPath(at("d/../f.h")), base + kSeparator + "f.h");
  EXPECT_EQ(realPath(at("./d/.")), base + kSeparator + "d");
  std::string real;
  platform::ErrorCode error = 0;
  EXPECT_FALSE(treedisk::realDisk().realPath(at("missing"), real, error));
  expectNotFound(error);
}

TEST_F(TreeDiskTest, RealPathResolvesEveryLink) {
  if (!makeLinks()) {
    GTEST_SKIP() << "this platform cannot make links here";
  }
  const std::string base = realPath(dir_.path().string());
  EXPECT_EQ(realPath(at("to-f")), base + kSeparator + "f.h");
  EXPECT_EQ(realPath(at("to-d")), base + kSeparator + "d");
  std::string real;
  platform::ErrorCode error = 0;
  EXPECT_FALSE(treedisk::realDisk().realPath(at("dangling"), real, error));
  expectNotFound(error);
#ifndef _WIN32
  // The kernel takes ".." after a link from where the link leads: a link
  // into d/deep, then "..", is d, not the link's own directory.
  fs::create_directories(fs::path(at("d/deep")));
  fs::create_directory_symlink("d/deep", fs::path(at("to-deep")));
  fs::create_directory_symlink("to-deep", fs::path(at("to-to-deep")));
  EXPECT_EQ(realPath(at("to-to-deep/..")), base + "/d");
  EXPECT_EQ(realPath(at("to-to-deep/../../to-f")), base + "/f.h");
#endif
}

TEST(TreeDiskDirectoryOfTest, IsTheDirectoryPart) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a/b", "/a"},
      {"/a", "/"},
      {"/", "/"},
      {"/a/b/", "/a"},
      {"/a//b", "/a"},
      {"/a/b.h", "/a"},
      {"a/b", "a"},
      {"a", "."},
      {"", "."},
#ifdef _WIN32
      {"C:\\", "C:\\"},
      {"C:\\a", "C:\\"},
      {"C:\\a\\b", "C:\\a"},
      {"C:\\a\\b\\", "C:\\a"},
      {"C:/a/b", "C:/a"},
      {"C:\\a/b", "C:\\a"},
      {"C:a", "C:"},
      {"\\a\\b", "\\a"},
      {"\\\\server\\share\\a\\b", "\\\\server\\share\\a"},
      {"\\\\server\\share\\a", "\\\\server\\share\\"},
      {"\\\\server\\share\\", "\\\\server\\share\\"},
#else
      {"//a", "/"},
      // A backslash is a byte of a name.
      {"/a\\b", "/"},
      {"/a\\b/c", "/a\\b"},
#endif
  };
  for (const auto& [path, directory] : cases) {
    EXPECT_EQ(treedisk::directoryOf(path), directory) << path;
  }
}

}  // namespace
