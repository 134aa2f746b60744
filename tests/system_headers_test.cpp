// The system's include directories: the search list read from a
// compiler's -E -v output, and which names the directories hold.
#include "system_headers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using incdepstree::searchListOf;
using incdepstree::SystemHeaders;

// The vectors are compared whole, so the order of the directories counts as well as which ones are
// found.
TEST(SystemHeadersTest, ReadsTheSearchListOfACompilersVerboseOutput) {
  struct Case {
    std::string output;
    std::vector<std::string> expected;
  };
  // The first output bounds the list at both ends: the Target line before it and " /not/listed"
  // after its end line must not appear. The others cover CRLF line ends, blanks inside a path, an
  // end line with no line feed, and output with no list, which gives an empty vector.
  const std::vector<Case> cases = {
      {"Target: x86_64-linux-gnu\n"
       "#include \"...\" search starts here:\n"
       "#include <...> search starts here:\n"
       " /usr/lib/gcc/x86_64-linux-gnu/12/include\n"
       " /usr/local/include\n"
       " /usr/include\n"
       "End of search list.\n"
       " /not/listed\n",
       {"/usr/lib/gcc/x86_64-linux-gnu/12/include", "/usr/local/include", "/usr/include"}},
      // clang on macOS: frameworks are no include directories.
      {"#include <...> search starts here:\r\n"
       " /usr/local/include\r\n"
       " /Library/Developer/SDKs/MacOSX.sdk/System/Library/Frameworks (framework directory)\r\n"
       "End of search list.\r\n",
       {"/usr/local/include"}},
      {"#include <...> search starts here:\n /a dir with blanks\nEnd of search list.",
       {"/a dir with blanks"}},
      {"cc: error: no input files\n", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(searchListOf(c.output), c.expected) << c.output;
  }
}

TEST(SystemHeadersTest, HoldsTheFilesOfItsDirectoriesOnly) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("first"));
  // Makes second/sys on the way, which the write of types.h below needs, since writeFile creates
  // no directories.
  std::filesystem::create_directories(dir.file("second/sys/dir.h"));
  writeFile(dir.file("first/stdio.h"), "");
  writeFile(dir.file("second/sys/types.h"), "");
  // The same name as in first, so stdio.h is held twice over.
  writeFile(dir.file("second/stdio.h"), "");
  SystemHeaders system(treedisk::realDisk(), {dir.file("first"), dir.file("second")});
  struct Case {
    std::string name;
    bool held;
  };
  // A name counts only by its full path below a listed directory: types.h lies in second/sys, so
  // it is held as sys/types.h alone. Joined to first with a slash, "/stdio.h" would still reach a
  // real file, yet it must be refused.
  const std::vector<Case> cases = {
      {"stdio.h", true}, {"sys/types.h", true}, {"sys/dir.h", false},  // a directory
      {"sys", false},    {"types.h", false},    {"nothere.h", false}, {"sys/nothere/x.h", false},
      {"", false},       {"/stdio.h", false},
  };
  for (int round = 0; round < 2; ++round) {  // the second from what was listed
    for (const Case& c : cases) {
      EXPECT_EQ(system.has(c.name), c.held) << c.name;
    }
  }
  // With no directories to search, even a name held above is not found.
  SystemHeaders none(treedisk::realDisk(), {});
  EXPECT_FALSE(none.has("stdio.h"));
}

}  // namespace
