// The reader: which pieces are directives, and how a file's bytes are cut
// into pieces.
#include "source_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "include_graph.h"
#include "output.h"
#include "scan_support.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;

/// What the two recognisers make of one piece: the name, or nothing.
std::optional<std::string> directiveName(const std::string& piece) {
  std::ptrdiff_t pos = -1;
  std::string_view name;
  if (SourceFile::isIncludeLine(piece, pos) && SourceFile::getIncludeName(piece, name, pos)) {
    return std::string(name);
  }
  return std::nullopt;
}

struct DirectiveCase {
  std::string piece;
  std::optional<std::string> name;
};

TEST(SourceFileTest, RecognisesDirectivePieces) {
  const std::string longName(1024, 'n');
  const std::vector<DirectiveCase> cases = {
      {"#include \"a.h\"", "a.h"},
      {"#include\"a.h\"", "a.h"},
      {"#include <a.h>", "a.h"},
      {"#include \t\"a.h\"", "a.h"},
      {"#include\t \"a.h\"", std::nullopt},  // a blank after a tab is not skipped
      {"  \t#include <a.h>", "a.h"},
      {"\t #include <a.h>", std::nullopt},
      {"#include <a.h\"", std::nullopt},
      {"#include \"a>h\"", std::nullopt},
      {"#include \"a.h\" /* note */", "a.h"},
      {"#include <a.h> trailing \"b.h\"", "a.h"},
      {"#include \"\"", ""},
      {"#include <>", ""},
      {"#include \"my file.h\"", "my file.h"},
      {"#include \"sys\\\\win.h\"", "sys\\\\win.h"},
      {"#include \"\t x \"", "\t x "},
      {"# include \"a.h\"", std::nullopt},
      {"#INCLUDE \"a.h\"", std::nullopt},
      {"#includes \"a.h\"", std::nullopt},
      {"#include_next <a.h>", std::nullopt},
      {"#include", std::nullopt},
      {"#include   ", std::nullopt},
      {"#include \"a.h", std::nullopt},
      {"", std::nullopt},
      {"#", std::nullopt},
      {"\xEF\xBB\xBF#include \"a.h\"", std::nullopt},  // a byte-order mark is text
      {"\r#include \"a.h\"", std::nullopt},
      {"\v#include \"a.h\"", std::nullopt},
      {"#include \"\xC3\xA9\xFF.h\"", "\xC3\xA9\xFF.h"},
      {"#include \"a\0.h\""s, std::nullopt},  // a NUL ends the piece
      {"#incl\0ude \"a.h\""s, std::nullopt},
      {"#include \"a.h\"\0 junk"s, "a.h"},
      {"#include \"" + longName + "\"", longName},  // names are taken whole
  };
  for (const auto& [piece, name] : cases) {
    EXPECT_EQ(directiveName(piece), name) << "piece: " << piece;
  }
}

TEST(SourceFileTest, KeywordPositionIsJustPastInclude) {
  std::ptrdiff_t pos = -1;
  ASSERT_TRUE(SourceFile::isIncludeLine("  #include<x>", pos));
  EXPECT_EQ(pos, 10);
  ASSERT_FALSE(SourceFile::isIncludeLine("", pos));
  EXPECT_EQ(pos, 0);
}

/// The names that a one-file report lists, in order.
std::vector<std::string> namesInReport(const std::string& text, const std::string& path) {
  std::vector<std::string> names;
  const std::string header = "File " + path + " includes: \n";
  EXPECT_EQ(text.substr(0, header.size()), header);
  for (std::size_t line = header.size(); text.compare(line, 5, "     ") == 0;) {
    const std::size_t end = text.find(";\n", line);
    names.push_back(text.substr(line + 5, end - line - 5));
    line = end + 2;
  }
  return names;
}

/// Scans a file of exactly `bytes`, on disk, and returns the names it
/// records, in the order first met (without cycles, the report lists a single
/// file's includes in that order).
std::vector<std::string> namesIncludedBy(const std::string& bytes) {
  TempDir dir;
  const std::string path = dir.file("scanned.c");
  writeFile(path, bytes);
  return namesInReport(reportOfOneFile(path), path);
}

/// The same, read from a file that returns at most `chunk` bytes per read.
std::vector<std::string> namesReadInChunks(const std::string& bytes, std::size_t chunk) {
  FakeFile file;
  file.bytes = bytes;
  file.chunk = chunk;
  return namesInReport(reportOfFakeFile(file), "f.c");
}

struct ReadingCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> names;
};

std::vector<ReadingCase> readingCases() {
  const std::string x4093(4093, 'x');
  const std::string x4094(4094, 'x');
  return {
      {"empty file", "", {}},
      {"last line without a line feed", "#include <a.h>\n#include <b.h>", {"a.h", "b.h"}},
      {"CR LF line ends", "#include <a.h>\r\n#include \"b.h\"\r\n", {"a.h", "b.h"}},
      {"CR alone is an ordinary character", "#include <a.h>\r#include <b.h>\r\n", {"a.h"}},
      {"a line starting with CR", "\r#include <a.h>\n#include <b.h>\n", {"b.h"}},
      {"CR CR LF keeps one CR", "#include <a.h>\r\r\n#include <b.h>\n", {"a.h", "b.h"}},
      {"0x1A ends the contents", "#include <a.h>\n\x1a#include <b.h>\n", {"a.h"}},
      {"0x1A inside a name", "#include <a.h>\n#include <b\x1a.h>\n", {"a.h"}},
      {"0x1A right after the last name", "#include <a.h>\x1a", {"a.h"}},
      {"NUL hides only the rest of its piece", "#include <a\0.h>\n#include <b.h>\n"s, {"b.h"}},
      {"NUL after the name", "#include <a.h>\0#include <c.h>\n#include <b.h>"s, {"a.h", "b.h"}},
      {"byte-order mark on the first line", "\xEF\xBB\xBF#include <a.h>\n#include <b.h>\n", {"b.h"}},
      {"same directive twice", "#include <a.h>\n#include <a.h>\n", {"a.h"}},
      {"directive at character 4095 starts a piece", x4094 + "#include <b.h>\n", {"b.h"}},
      {"directive at character 4094 does not", x4093 + "#include <b.h>\n", {}},
      {"third piece of a long line", x4094 + x4094 + "#include <c.h>", {"c.h"}},
      {"line of exactly 4094 characters", x4094 + "\n#include <c.h>\n", {"c.h"}},
      {"4094 characters and CR LF", x4094 + "\r\n#include <c.h>\n", {"c.h"}},
      {"4093 characters and CR LF", x4093 + "\r\n#include <c.h>\n", {"c.h"}},
      {"4094 characters, CR, CR LF", x4094 + "\r\r\n#include <c.h>\n", {"c.h"}},
      {"CR alone at a piece start", x4094 + "\r#include <c.h>\n", {}},
      {"4094 blanks, then a directive: the second piece",
       std::string(4094, ' ') + "#include <b.h>\n",
       {"b.h"}},
      {"4093 blanks, then a directive cut by the piece end", std::string(4093, ' ') + "#include <b.h>\n", {}},
      {"blanks and tabs across the piece end",
       std::string(4000, ' ') + std::string(200, '\t') + "#include <b.h>",
       {"b.h"}},
      {"name closed in the next piece", x4094 + "#include <" + std::string(4084, 'n') + ">\n", {}},
      {"name closed at the piece end", "#include<" + std::string(4084, 'n') + ">", {std::string(4084, 'n')}},
      {"plain lines, then lines of other forms between them",
       "#include <a.h>\n#include  <b.h>\n#include <c.h>\n#include\t<d.h>\n  #include \"e.h\"\n#include <f.h>",
       {"a.h", "b.h", "c.h", "d.h", "e.h", "f.h"}},
      {"plain lines around names that do not close",
       "#include <a.h>\n#include \"b>.h\"\n#include <c\0.h>\n#include <d.h\n#include <e.h>\n"s,
       {"a.h", "e.h"}},
      {"plain line closed at the piece end",
       "#include <" + std::string(4083, 'n') + ">\n#include <b.h>\n",
       {std::string(4083, 'n'), "b.h"}},
      {"plain line closed just past the piece end",
       "#include <" + std::string(4084, 'n') + ">\n#include <b.h>\n",
       {"b.h"}},
      {"CR-only file cut into pieces",
       "#include <a.h>\r" + std::string(4094 - 15, 'y') + "#include <b.h>\r#include <c.h>\r",
       {"a.h", "b.h"}},
  };
}

TEST(SourceFileTest, CutsFilesIntoPieces) {
  for (const auto& [what, bytes, names] : readingCases()) {
    EXPECT_EQ(namesIncludedBy(bytes), names) << what;
  }
}

TEST(SourceFileTest, CutsFilesIntoPiecesWhateverTheReadLength) {
  // Short reads put block ends inside every case: in the middle of a CR LF,
  // a keyword, a name, and a long line's pieces.
  for (const std::size_t chunk : {1, 2, 3, 7, 64, 4093, 4094, 4095, 4096, 4097, 8191}) {
    for (const auto& [what, bytes, names] : readingCases()) {
      EXPECT_EQ(namesReadInChunks(bytes, chunk), names) << what << ", reads of " << chunk;
    }
  }
}

TEST(SourceFileTest, PiecesAcrossReadBlocks) {
  // Directives of every length, many times the read block, with a CR LF
  // that straddles block ends somewhere; every one is found.
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; bytes.size() < (std::size_t{3} << 20); ++i) {
    const std::string name =
        "h" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), 'p') + ".h";
    bytes += "#include \"" + name + "\"" + (i % 3 == 0 ? "\r\n" : "\n");
    expected.push_back(name);
    if (i % 11 == 0) {
      bytes += std::string(static_cast<std::size_t>(i % 5000), 'z') + "\n";
    }
  }
  EXPECT_EQ(namesIncludedBy(bytes), expected);
}

TEST(SourceFileTest, DirectivesAcrossTheFirstReadBlockEnd) {
  // The first block ends 256 KiB into the file: put a CR LF directive line
  // across that end at every offset, and one long line's piece start too.
  constexpr std::size_t kBlockEnd = std::size_t{1} << 18;
  const std::string directive = "#include <across.h>\r\n";
  for (std::size_t before = 0; before <= directive.size(); ++before) {
    std::string bytes;
    while (bytes.size() + 100 < kBlockEnd - before) {
      bytes += std::string(99, 'z') + "\n";
    }
    bytes += std::string(kBlockEnd - before - bytes.size() - 1, 'y') + "\n";
    bytes += directive + "#include <next.h>";
    EXPECT_EQ(namesIncludedBy(bytes), (std::vector<std::string>{"across.h", "next.h"})) << before;
  }
  for (std::size_t before = 0; before <= 20; ++before) {
    // A short first line places a later piece start of the second, long
    // line `before` bytes ahead of the block end.
    const std::size_t directiveAt = kBlockEnd - before;
    const std::size_t pieces = directiveAt / SourceFile::kPieceLength - 1;
    const std::size_t lineStart = directiveAt - pieces * SourceFile::kPieceLength;
    std::string bytes = std::string(lineStart - 1, 'w') + "\n";
    bytes += std::string(pieces * SourceFile::kPieceLength, 'x');
    bytes += "#include <piece.h>" + std::string(SourceFile::kPieceLength, 'v');
    EXPECT_EQ(namesIncludedBy(bytes), std::vector<std::string>{"piece.h"}) << before;
  }
}

TEST(SourceFileTest, ALongLineIsCutThroughTheWholeFile) {
  // One line of many blocks: a directive at every piece start is found, none
  // elsewhere.
  std::string bytes;
  std::vector<std::string> expected;
  for (int piece = 0; piece < 300; ++piece) {
    std::string text = "#include <p" + std::to_string(piece) + ">";
    if (piece % 2 == 1) {
      text = "x" + text;  // off by one: not at the piece start
    } else {
      expected.push_back("p" + std::to_string(piece));
    }
    text.resize(SourceFile::kPieceLength, 'w');
    bytes += text;
  }
  EXPECT_EQ(namesIncludedBy(bytes), expected);
}

TEST(SourceFileTest, FilesThatCannotBeOpenedGetBothMessages) {
  TempDir dir;
  const std::vector<std::string> names = {dir.file("missing.h"), dir.path().string(),
                                          dir.file("no/such/dir.h"), ""};
  for (const auto& name : names) {
    IncludeGraph graph;
    std::string text;
    Output out(text);
    SourceFile file(graph, out);
    file.open(name.c_str());
    file.scan();
    file.close();
    out.flush();
    EXPECT_EQ(text, "Error opening file " + name + "\nCan't parse file " + name + "\n");
    EXPECT_EQ(file.fileIndex(), -1);
    EXPECT_EQ(graph.fileCount(), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing.h")));
}

}  // namespace
