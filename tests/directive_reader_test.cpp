// incdeps-tree's directive reader: the names it takes, with where each
// starts in its piece, must be exactly the directives that the program's
// own reading finds, in order, whatever the blocks and lines look like.
#include "directive_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "reference.h"

namespace {

using incdepstree::Directive;
using incdepstree::NamePool;

struct Taken {
  std::string name;
  bool quoted;
  std::uint16_t column;
  friend bool operator==(const Taken&, const Taken&) = default;
};

std::vector<Taken> taken(const std::string& bytes, std::uint64_t* size = nullptr) {
  FakeFile file;
  file.bytes = bytes;
  FakeInputFile input(file);
  NamePool names;
  std::vector<Directive> directives;
  std::uint64_t length = 0;
  EXPECT_EQ(incdepstree::readDirectives(input, names, directives, length), 0);
  if (size != nullptr) {
    *size = length;
  }
  std::vector<Taken> result;
  for (const Directive& directive : directives) {
    result.push_back({std::string(directive.name), directive.quoted, directive.nameColumn});
  }
  return result;
}

/// The names the reference reading finds, in order, repeats kept.
std::vector<std::string> referenceNames(const std::string& bytes) {
  std::vector<std::string> names;
  for (const std::string& piece : referencePieces(bytes)) {
    if (const auto name = referenceDirective(piece, true)) {
      names.push_back(*name);
    }
  }
  return names;
}

std::vector<std::string> namesOf(const std::vector<Taken>& directives) {
  std::vector<std::string> names;
  for (const Taken& directive : directives) {
    names.push_back(directive.name);
  }
  return names;
}

TEST(DirectiveReaderTest, TakesEachDirectiveLineWithItsNameColumn) {
  struct Case {
    std::string line;
    std::vector<Taken> expected;
  };
  const std::string longLine(4094, 'x');
  const std::vector<Case> cases = {
      {"#include \"a.h\"\n", {{"a.h", true, 10}}},
      {"#include <sys/types.h>\n", {{"sys/types.h", false, 10}}},
      {"  \t#include\t\"a.h\"\n", {{"a.h", true, 13}}},
      {"#include\"a.h\" trailing text\n", {{"a.h", true, 9}}},
      {"#include \"a.h\"\r\n", {{"a.h", true, 10}}},
      {"#include \"\"\n", {{"", true, 10}}},
      {"#include \"a b\\c\"\n", {{"a b\\c", true, 10}}},
      {"\t #include \"a.h\"\n", {}},                 // a blank after a tab
      {"# include \"a.h\"\n", {{"a.h", true, 11}}},  // blanks, then tabs, after the "#"
      {" \t# \tinclude <a.h>\n", {{"a.h", false, 14}}},
      {"#\t include \"a.h\"\n", {}},  // a blank after a tab
      {"# includer \"a.h\"\n", {}},
      {"# include", {}},
      {"#include \"a.h>\n", {}},  // closed by the other delimiter
      {"#include <a\"b>\n", {}},
      {"#include \"a.h\n\"\n", {}},  // a line feed before the delimiter
      {"#include \"a\0.h\"\n", {}},  // a NUL hides the rest of the piece
      {"x #include \"a.h\"\n", {}},
      {"#includer \"a.h\"\n", {}},
      {"#include \"a.h\"", {{"a.h", true, 10}}},  // no line end at the end of the file
      // A long line: its second piece starts 4094 characters in.
      {longLine + "#include \"b.h\"\n", {{"b.h", true, 10}}},
      {longLine.substr(1) + "#include \"b.h\"\n", {}},
      {"#include \"a.h\"" + longLine.substr(14) + "#include <c.h>\n",
       {{"a.h", true, 10}, {"c.h", false, 10}}},
      {"#include \"a.h\"\x1a#include \"b.h\"\n", {{"a.h", true, 10}}},  // 0x1A ends the contents
      {"##include \"a.h\"\n#include \"b.h\"\n", {{"b.h", true, 10}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(taken(c.line), c.expected) << testing::PrintToString(c.line);
  }
}

TEST(DirectiveReaderTest, CountsEveryByteOfTheFileAlsoAfterTheEndOfItsContents) {
  std::uint64_t size = 0;
  taken("#include \"a.h\"\n\x1a" + std::string(3 << 20, 'y'), &size);
  EXPECT_EQ(size, 16U + (3U << 20));
}

TEST(DirectiveReaderTest, SaysTheErrorThatEndedTheReading) {
  FakeFile file;
  file.bytes = std::string(5 << 20, '\n');
  file.failAfter = 3 << 20;
  FakeInputFile input(file);
  NamePool names;
  std::vector<Directive> directives;
  std::uint64_t size = 0;
  EXPECT_EQ(incdepstree::readDirectives(input, names, directives, size), kFakeError);
}

TEST(DirectiveReaderTest, FindsWhatTheReferenceReadingFindsOnRandomFiles) {
  // Pieces of text that make and break directives, and long stretches that
  // put lines and directives across the reader's blocks of 1 MiB.
  const std::vector<std::string> fragments = {"#include \"a.h\"",
                                              "#include <b/c.h>",
                                              "#include",
                                              " ",
                                              "\t",
                                              "\"",
                                              "<",
                                              ">",
                                              "\r",
                                              "\n",
                                              "\r\n",
                                              std::string(1, '\0'),
                                              "\x1a",
                                              "#",
                                              "x",
                                              "name.h",
                                              "# include <d.h>",
                                              "include <f.h>",
                                              "#include \"e.h\"\n"};
  std::mt19937 random(20270104);
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    if (round % 10 == 0) {
      // Just short of a block's end, so that what follows straddles it.
      bytes.assign((std::size_t{1} << 20) - random() % 5000, round % 20 == 0 ? 'z' : '\n');
    }
    const int count = static_cast<int>(random() % 400);
    for (int i = 0; i < count; ++i) {
      if (random() % 50 == 0) {
        bytes.append(4000 + random() % 200, 'w');  // a line about a piece long
      } else {
        bytes += fragments[random() % fragments.size()];
      }
    }
    ASSERT_EQ(namesOf(taken(bytes)), referenceNames(bytes)) << "round " << round;
  }
}

}  // namespace
