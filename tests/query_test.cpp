// incdeps-query's units on small inputs with their exact answers: the
// index of a report's names; what is not a report and the line its error names; the example project's report
// (examples/expected_report.txt) and a view of it made by hand, through
// every subcommand; the spelling of names in make, JSON and DOT; and the
// program itself: its exit statuses, messages and standard input.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "formats.h"
#include "given_names.h"
#include "name_index.h"
#include "query_support.h"
#include "run_support.h"
#include "shell_support.h"
#include "view.h"

namespace {

// Ids are handed out densely from 0, so the position of a name in this list is also its id. The
// list mixes in the empty name, a byte that is not UTF-8, a prefix of another name ("a") and one
// with a trailing blank ("a.h "), because the index has to tell names apart byte by byte.
TEST(NameIndexTest, NumbersInTheOrderFirstMetAndFindsWithoutAdding) {
  query::NameIndex index;
  const std::vector<std::string> names = {"b.h", "", "a.h", "\xff.h", "a", "a.h "};
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(index.add(names[i]), i);
  }
  // Adding a known name gives back its first id, here 2 for "a.h", and does not grow the index.
  // The size check at the end relies on this: six names plus "c.h" make seven.
  EXPECT_EQ(index.add("a.h"), 2U);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(index.find(names[i]), i) << names[i];
    EXPECT_EQ(index.name(static_cast<query::NameId>(i)), names[i]);
  }
  // Near misses of names that are present: another name, a prefix, another case, another high
  // byte, and "a", NUL, "h". The last is built with an explicit length of 3, since without it the
  // string would stop at the NUL and become "a", which the index does have.
  for (const std::string& absent :
       std::vector<std::string>{"c.h", "a.", "A.h", "\xfe.h", std::string("a\0h", 3)}) {
    EXPECT_EQ(index.find(absent), query::kNoName) << absent;
  }
  // A name added after a find is found too.
  EXPECT_EQ(index.add("c.h"), names.size());
  EXPECT_EQ(index.find("c.h"), names.size());
  EXPECT_EQ(index.size(), names.size() + 1);
}

// Each section's entries stay in one run when a block fills: the open
// section moves to the next block whole, also one larger than a block.
TEST(EntryStoreTest, SectionsStayWholeAcrossBlocks) {
  // The first two sizes add up to 5 + 1048573 = 1048578, two more than 2^20, so the second section
  // cannot share a run of 2^20 entries with the first. The 0 checks that an empty section still
  // gets a span of its own, and 2'500'000 is more than twice 2^20. The small sizes after it check
  // that filling goes on normally behind an oversized section.
  const std::vector<std::size_t> sizes = {5, (std::size_t{1} << 20) - 3, 0, 2'500'000, 7, 1};
  query::EntryStore store;
  std::vector<std::span<const query::NameId>> sections;
  // The ids run on across sections, so an entry's value is its position in the whole store. The
  // check below needs only one running counter to notice an entry that was lost, doubled or moved.
  query::NameId next = 0;
  for (const std::size_t size : sizes) {
    for (std::size_t i = 0; i < size; ++i) {
      store.add(next++);
    }
    // open() shows the section still being filled, so it has to be asked before close() ends that
    // section and the next add() starts another.
    EXPECT_EQ(store.open().size(), size);
    // The spans are kept and read only after all sections have been added. The comparison below
    // therefore also shows that a closed section's span stays valid while the store grows.
    sections.push_back(store.close());
  }
  EXPECT_EQ(store.size(), next);
  query::NameId expected = 0;
  for (std::size_t s = 0; s < sizes.size(); ++s) {
    // ASSERT rather than EXPECT: with more than three million entries, one displaced section would
    // otherwise print a failure for each entry behind it.
    ASSERT_EQ(sections[s].size(), sizes[s]);
    for (const query::NameId id : sections[s]) {
      ASSERT_EQ(id, expected++) << "section " << s;
    }
  }
}

// The static local is read from disk on the first call only, and later calls return the same
// string. The reference stays good for the rest of the run, so tests can use it without copying.
// The directory comes from the build through INCDEPS_EXAMPLES.
const std::string& exampleReport() {
  static const std::string text = readAll(std::string(INCDEPS_EXAMPLES) + "/expected_report.txt");
  return text;
}

TEST(ReportReaderTest, WhatIsNotAReportNamesItsLine) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", "line 1: the report is empty"},
      {"\n", "line 1: expected a section's first line `File NAME includes: ` (ending in a blank)"},
      {"File a includes:\n\n",
       "line 1: expected a section's first line `File NAME includes: ` (ending in a blank)"},
      {"File a\nb.h includes: \n\n",
       "line 1: expected a section's first line `File NAME includes: ` (ending in a blank)"},
      {"File a includes: \n     b;", "line 2: the report ends inside this line (no line feed): truncated"},
      {"File a includes: \n     b;\n",
       "line 3: the report ends inside the section of a (no blank line after it): truncated"},
      {"File a includes: \n    b;\n\n",
       "line 2: expected an entry `     NAME;` or the blank line that ends the section of a"},
      {"File a includes: \n     b\n\n",
       "line 2: expected an entry `     NAME;` or the blank line that ends the section of a"},
      {"File a includes: \n     b\nc;\n\n",
       "line 2: expected an entry `     NAME;` or the blank line that ends the section of a"},
      {"File a includes: \n\nFile a includes: \n\n", "line 3: a second section of a"},
      {"File a includes: \n     b;\n     b;\n\n", "line 3: a second entry b in one section"},
      {"Error opening file x\nFile a includes: \n\n",
       "line 2: expected `Can't parse file x` after `Error opening file`"},
      {"Error opening file x\n",
       "line 2: the report ends after `Error opening file x` without `Can't parse file`: truncated"},
      {"File a includes: \r\n     b;\n\n", "line 2: a line without CR in a report whose lines end in CR LF"},
      {"Error opening file x\r\nCan't parse file y\r\nFile a includes: \n\n",
       "line 2: expected `Can't parse file x\r` after `Error opening file`"},
      {"Error opening file x\r\nCan't parse file x\r\nFile a includes: \r\n\n",
       "line 4: a line without CR in a report whose lines end in CR LF"},
      {"File a includes: \n\n\n",
       "line 3: expected a section's first line `File NAME includes: ` (ending in a blank)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(reportError(c.text), c.error);
  }
}

// An empty string from reportError means the text was accepted. The odd cases show how names are
// cut out: a `File` line's name runs to the last ` includes: `, giving "x includes: y", and an
// entry's name is what stands between five blanks and the final semicolon. So `     ;;` is the
// name ";", and a sixth blank belongs to the name " lead".
TEST(ReportReaderTest, ReportsThatAre) {
  const std::vector<std::string> reports = {
      "File a includes: \n\n",
      "Error opening file x\nCan't parse file x\n",
      "File a includes: \r\n     b;\r\n\r\n",   // written on Windows
      "File  includes: \n     ;\n     ;;\n\n",  // the empty name, and ";"
      "File x includes: y includes: \n      lead;\n\n",
      exampleReport(),
  };
  for (const std::string& text : reports) {
    SCOPED_TRACE(text);
    EXPECT_EQ(reportError(text), "");
  }
  // Acceptance alone would not show that the CR was dropped from the line ending, so the names
  // themselves are looked at here. The subscripts 2 and 4 are positions in the list above; a case
  // inserted before them shifts them.
  const query::Report crLf = readReportText(reports[2]);
  ASSERT_EQ(crLf.sections(), 1U);
  EXPECT_EQ(crLf.names.name(crLf.listed(0)[0]), "b");
  const query::Report odd = readReportText(reports[4]);
  EXPECT_EQ(odd.names.name(odd.sectionFile[0]), "x includes: y");
  EXPECT_EQ(odd.names.name(odd.listed(0)[0]), " lead");
}

// A name that could not be opened may end in CR (`incdeps $'x\r' a.c`); the
// first line about anything else tells whether the lines end in CR LF.
TEST(ReportReaderTest, ANameEndingInCrBeforeTheFirstSection) {
  // The same two opening lines give "x\r" or "x" depending on what follows. A `File` line ending
  // in a bare LF makes the CR part of the name, while one ending in CR LF makes it part of the
  // line ending. With nothing else to go by, a CR on each line counts as line ending, and only one
  // is taken: `x\r\r\n` leaves "x\r".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Error opening file x\r\nCan't parse file x\r\nFile a.c includes: \n\n", "x\r"},
      {"Error opening file x\r\nCan't parse file x\r\nFile a.c includes: \r\n\r\n", "x"},
      {"Error opening file x\r\nCan't parse file x\r\n", "x"},  // every line ends in CR
      {"Error opening file x\r\r\nCan't parse file x\r\r\n", "x\r"},
  };
  for (const auto& [text, name] : cases) {
    SCOPED_TRACE(text);
    const query::Report report = readReportText(text);
    ASSERT_EQ(report.unopened.size(), 1U);
    EXPECT_EQ(report.names.name(report.unopened[0]), name);
  }
  const query::Report pieces = readReportText(cases[0].first, 3);
  EXPECT_EQ(pieces.names.name(pieces.unopened[0]), "x\r");
  EXPECT_EQ(pieces.sections(), 1U);
}

// With block sizes from 1 to 40, borders fall at many different places in the fixed parts of a
// line, such as `File `, ` includes: ` and the five blanks. The result has to match a reading with
// the default block size.
TEST(ReportReaderTest, BlocksOfAnySizeReadAlike) {
  const query::Report whole = readReportText(exampleReport());
  for (std::size_t block = 1; block <= 40; ++block) {
    const query::Report pieces = readReportText(exampleReport(), block);
    // The section and entry counts are asserted before they are used as loop bounds, because the
    // loops index `pieces` with the bounds of `whole`. Names are compared as text, since an id has
    // meaning only within the report that gave it.
    ASSERT_EQ(pieces.sections(), whole.sections());
    for (query::SectionId s = 0; s < whole.sections(); ++s) {
      ASSERT_EQ(pieces.names.name(pieces.sectionFile[s]), whole.names.name(whole.sectionFile[s]));
      ASSERT_EQ(pieces.listed(s).size(), whole.listed(s).size());
      for (std::size_t k = 0; k < whole.listed(s).size(); ++k) {
        ASSERT_EQ(pieces.names.name(pieces.listed(s)[k]), whole.names.name(whole.listed(s)[k]));
      }
    }
  }
}

// The view of the example project as incdeps-view writes it: each file's
// includes in directive order, and the files' sizes.
const std::string kExampleIncludes = nulEnded({
    "incdeps-view includes 1",
    "config.h",
    "stddef.h",
    "",
    "lexer.c",
    "lexer.h",
    "lexer.h",
    "lexer.c",
    "log.h",
    "log.h",
    "lexer.h",
    "parser.h",
    "parser.h",
    "lexer.h",
    "util.h",
    "util.h",
    "list.h",
    "stdlib.h",
    "",
    "list.h",
    "config.h",
    "config.h",
    "log.h",
    "stdio.h",
    "",
    "log.h",
    "platform.h",
    "platform.h",
    "main.c",
    "stdio.h",
    "",
    "main.c",
    "parser.h",
    "parser.h",
    "main.c",
    "log.h",
    "log.h",
    "main.c",
    "debug.h",
    "",
    "matrix.h",
    "vector.h",
    "vector.h",
    "parser.c",
    "parser.h",
    "parser.h",
    "parser.c",
    "string.h",
    "",
    "parser.h",
    "lexer.h",
    "lexer.h",
    "parser.h",
    "matrix.h",
    "matrix.h",
    "platform.h",
    "config.h",
    "config.h",
    "platform.h",
    "stdint.h",
    "",
    "util.h",
    "list.h",
    "list.h",
    "vector.h",
    "platform.h",
    "platform.h",
    "vector.h",
    "stdlib.h",
    "",
});
// After the heading come pairs of name and size in decimal. The names whose third field is empty
// in kExampleIncludes, such as stddef.h and debug.h, have no pair here, and that is what makes
// their size unknown in the answers below. The cost figures are sums of these numbers.
const std::string kExampleFiles = nulEnded({
    "incdeps-view files 1",
    "config.h",
    "134",
    "lexer.c",
    "91",
    "lexer.h",
    "167",
    "list.h",
    "125",
    "log.h",
    "122",
    "main.c",
    "132",
    "matrix.h",
    "101",
    "parser.c",
    "120",
    "parser.h",
    "110",
    "platform.h",
    "110",
    "util.h",
    "97",
    "vector.h",
    "129",
});

// Googletest makes a new object of this class for each test, so each one starts with its own
// directory, a freshly read report and an unread view. SetUp only writes the view's two files;
// they are read when a test first calls view(). Tests that never call it answer from the report
// alone.
class ExampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    report_ = readReportText(exampleReport());
    std::filesystem::create_directory(dir_.path() / ".incdeps");
    writeFile(dir_.file(".incdeps/includes"), kExampleIncludes);
    writeFile(dir_.file(".incdeps/files"), kExampleFiles);
  }
  // Table-driven tests call this once per case that wants the view, so viewRead_ keeps the files
  // from being read into view_ a second time. The pointer can go straight to the commands, where a
  // null pointer instead of it means that no view was given.
  const query::View* view() {
    if (!viewRead_) {
      EXPECT_EQ(query::readView(dir_.path().string(), report_, view_), "");
      viewRead_ = true;
    }
    return &view_;
  }

  // view_ is read against report_ and speaks in its ids: sizeOf takes an id that
  // report_.names.find gave. The two belong together, and a view should not be combined with a
  // report it was not read for.
  TempDir dir_;
  query::Report report_;
  query::View view_;
  bool viewRead_ = false;
};

// kExampleIncludes holds 23 records of three fields, and all of them count, also those with an
// empty third field. lexer.h gets its 167 from kExampleFiles; stdio.h is in the report but not in
// that list, so its size is -1, which the answers print as "-" or null.
TEST_F(ExampleTest, TheViewReadsWhole) {
  const query::View* v = view();
  EXPECT_EQ(v->direct.size(), 23U);
  EXPECT_EQ(v->sizeOf(report_.names.find("lexer.h")), 167);
  EXPECT_EQ(v->sizeOf(report_.names.find("stdio.h")), -1);
}

// The answer is the changed files together with what reaches them. For list.h that takes in
// lexer.c, by way of lexer.h and util.h, but not matrix.h, which does not lead there. string.h is
// given but not printed, as it has no section, while parser.c is there on its account. An answer
// without names has status 1.
TEST_F(ExampleTest, Affected) {
  struct Case {
    std::vector<std::string> changed;
    bool sources;
    std::string out;
    int status;
  };
  const std::vector<Case> cases = {
      {{"list.h"}, false, "lexer.c\nparser.c\nmain.c\nparser.h\nlexer.h\nutil.h\nlist.h\n", 0},
      {{"list.h"}, true, "lexer.c\nparser.c\nmain.c\n", 0},
      {{"string.h", "log.h"}, false, "lexer.c\nparser.c\nmain.c\nlog.h\n", 0},
      {{"main.c"}, false, "main.c\n", 0},
      {{"main.c"}, true, "main.c\n", 0},
      {{"absent.h"}, false, "", 1},
  };
  for (const Case& c : cases) {
    std::string note;
    const Answer got = collect(
        [&](Output& out) { return query::affected(report_, given(c.changed), c.sources, {}, out, note); });
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.status, c.status);
  }
}

TEST_F(ExampleTest, Cycles) {
  struct Case {
    std::string allowed;
    std::string out;
    int status;
  };
  const std::vector<Case> cases = {
      {"", "parser.h\nlexer.h\n\n", 1},
      {"lexer.h\nparser.h\n", "", 0},
      {"\n\nparser.h\r\nlexer.h\r\n\r\n", "", 0},
      {"lexer.h\n\nparser.h\n", "parser.h\nlexer.h\n\n", 1},  // two groups of one
      {"lexer.h\nparser.h\nutil.h\n", "parser.h\nlexer.h\n\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allowed);
    std::string note;
    const Answer got =
        collect([&](Output& out) { return query::cycles(report_, c.allowed, "allowed", false, out, note); });
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.status, c.status);
  }
}

// The expected paths are short ones: main.c also reaches stddef.h through parser.h, matrix.h and
// vector.h, but the way over log.h has fewer steps. From a name to itself, the answer is a way
// round the cycle and not the bare name, so parser.h leads to lexer.h and back. No path gives
// status 1, and a note only when a name is unknown.
TEST_F(ExampleTest, Why) {
  // This note is expected just where a path touches the lexer.h and parser.h group and no view was
  // given. The path from main.c to stddef.h stays outside the group, so it has no note even
  // without a view.
  const std::string kDerived =
      "a step into, out of or inside a cycle group may be made by another of its members; --view DIR gives "
      "the "
      "direct includes";
  struct Case {
    bool withView;
    std::string from;
    std::string to;
    std::string out;
    int status;
    std::string note;
  };
  const std::vector<Case> cases = {
      {false, "main.c", "stddef.h", "main.c\nlog.h\nplatform.h\nconfig.h\nstddef.h\n", 0, ""},
      {true, "main.c", "stddef.h", "main.c\nlog.h\nplatform.h\nconfig.h\nstddef.h\n", 0, ""},
      // Into and out of a cycle group the report cannot tell which member:
      // lexer.c includes lexer.h, and lexer.h includes util.h.
      {false, "lexer.c", "util.h", "lexer.c\nparser.h\nutil.h\n", 0, kDerived},
      {true, "lexer.c", "util.h", "lexer.c\nlexer.h\nutil.h\n", 0, ""},
      {false, "parser.h", "parser.h", "parser.h\nlexer.h\nparser.h\n", 0, kDerived},
      {true, "parser.h", "parser.h", "parser.h\nlexer.h\nparser.h\n", 0, ""},
      {false, "util.h", "main.c", "", 1, ""},
      {true, "util.h", "main.c", "", 1, ""},
      {false, "main.c", "absent.h", "", 1, "absent.h is not in the report"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    std::string note;
    // The null pointer is what selects the answer worked out from the report. view() is called
    // only for the cases that want it, so the others do not depend on the view's files.
    const query::View* v = c.withView ? view() : nullptr;
    const Answer got = collect([&](Output& out) {
      return query::why(report_, v, given({c.from, c.to}), out, note);
    });
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(note, c.note);
  }
}

TEST_F(ExampleTest, CostsInEachFormat) {
  const Answer table =
      collect([&](Output& out) { return query::costs(report_, view(), query::Format::kTable, {}, out); });
  EXPECT_EQ(table.out,
            "includers  files  own_bytes  transitive_bytes  total_bytes  name\n"
            "        3     11        167               973         2919  lexer.h\n"
            "        3     11        110               973         2919  parser.h\n"
            "        3      7        101               474         1422  matrix.h\n"
            "        3      6        129               373         1119  vector.h\n"
            "        3      5         97               356         1068  util.h\n"
            "        3      4        125               259          777  list.h\n"
            "        2      6        122               366          732  log.h\n"
            "        3      4        110               244          732  platform.h\n"
            "        3      2        134               134          402  config.h\n"
            "        1      1          -                 0            0  debug.h\n"
            "        3      1          -                 0            0  stddef.h\n"
            "        3      1          -                 0            0  stdint.h\n"
            "        2      1          -                 0            0  stdio.h\n"
            "        3      1          -                 0            0  stdlib.h\n"
            "        1      1          -                 0            0  string.h\n");
  EXPECT_EQ(table.status, 0);
  const Answer tsv =
      collect([&](Output& out) { return query::costs(report_, nullptr, query::Format::kTsv, {}, out); });
  // The inner find ends the heading line and the outer one the first row, so exactly two lines are
  // compared. Without a view there are no sizes, and the three byte columns hold "-" instead of a
  // misleading 0.
  EXPECT_EQ(tsv.out.substr(0, tsv.out.find('\n', tsv.out.find('\n') + 1) + 1),
            "includers\tfiles\town_bytes\ttransitive_bytes\ttotal_bytes\tname\n3\t11\t-\t-\t-\tlexer.h\n");
  const Answer json =
      collect([&](Output& out) { return query::costs(report_, view(), query::Format::kJson, {}, out); });
  // Only the first and the last object are compared, as the table above already fixes the numbers.
  // The last one shows the difference between the two kinds of nothing: an unknown own size is
  // null, while the sum over files of known size is 0.
  EXPECT_EQ(json.out.substr(0, json.out.find("},\n") + 3),
            "{\"format\": \"incdeps-query costs 1\", \"headers\": [\n"
            "  {\"files\": 11, \"includers\": 3, \"name\": \"lexer.h\", \"own_bytes\": 167, "
            "\"total_bytes\": 2919, \"transitive_bytes\": 973},\n");
  EXPECT_EQ(
      json.out.substr(json.out.rfind("{")),
      "{\"files\": 1, \"includers\": 1, \"name\": \"string.h\", \"own_bytes\": null, \"total_bytes\": 0, "
      "\"transitive_bytes\": 0}\n]}\n");
}

// Without a view the objects have neither "direct" nor "size", since the report cannot supply
// them. Files are sorted by name, and keys come in alphabetical order, so the output can be
// compared as text. Here "includes" is the whole reach of a file: vector.h lists stddef.h, which
// it gets through platform.h and config.h.
TEST_F(ExampleTest, Json) {
  const Answer got = collect([&](Output& out) { return query::json(report_, nullptr, out); });
  const std::string expectedStart =
      "{\"cycles\": [\n  [\"lexer.h\", \"parser.h\"]\n],\n\"files\": [\n"
      "  {\"includes\": [\"stddef.h\"], \"name\": \"config.h\", \"read\": true},\n"
      "  {\"includes\": [], \"name\": \"debug.h\", \"read\": false},\n";
  EXPECT_EQ(got.out.substr(0, expectedStart.size()), expectedStart);
  const std::string expectedEnd =
      "  {\"includes\": [\"config.h\", \"platform.h\", \"stddef.h\", \"stdint.h\", \"stdlib.h\"], \"name\": "
      "\"vector.h\", \"read\": true}\n],\n\"format\": \"incdeps-query json 1\"}\n";
  EXPECT_EQ(got.out.substr(got.out.size() - expectedEnd.size()), expectedEnd);
  const Answer withView = collect([&](Output& out) { return query::json(report_, view(), out); });
  // With the view, "direct" shows just the two files that lexer.h names itself, next to the eleven
  // it reaches. stdio.h keeps an empty "direct" and a null size, because the view has no record of
  // what it includes or how long it is.
  EXPECT_NE(withView.out.find(
                "  {\"direct\": [\"parser.h\", \"util.h\"], \"includes\": [\"config.h\", \"lexer.h\", "
                "\"list.h\", \"matrix.h\", \"parser.h\", \"platform.h\", \"stddef.h\", \"stdint.h\", "
                "\"stdlib.h\", \"util.h\", \"vector.h\"], \"name\": \"lexer.h\", \"read\": true, "
                "\"size\": 167},\n"),
            std::string::npos);
  EXPECT_NE(withView.out.find(
                "{\"direct\": [], \"includes\": [], \"name\": \"stdio.h\", \"read\": false, \"size\": "
                "null}"),
            std::string::npos);
}

// Headers without a section, such as stdio.h, appear in no rule. Lines are folded as gcc folds
// them: the lexer.o line is 71 columns wide up to vector.h and stays whole, whereas parser.o would
// reach 78 with platform.h, so that name goes to the next line.
TEST_F(ExampleTest, Make) {
  std::string note;
  const Answer got = collect([&](Output& out) { return query::make(report_, {}, {}, out, note); });
  // After each rule comes an empty rule for each of its headers, so that make does not stop when a
  // header is deleted. The source gets none. The first list serves lexer.c and main.c; the second
  // is for parser.c, which does not reach log.h.
  const std::string headers[] = {
      "parser.h:\nlexer.h:\nutil.h:\nlog.h:\nmatrix.h:\nlist.h:\nvector.h:\nplatform.h:\n"
      "config.h:\n",
      "parser.h:\nlexer.h:\nutil.h:\nmatrix.h:\nlist.h:\nvector.h:\nplatform.h:\n"
      "config.h:\n"};
  EXPECT_EQ(
      got.out,
      "lexer.o: lexer.c parser.h lexer.h util.h log.h matrix.h list.h vector.h \\\n platform.h config.h\n" +
          headers[0] +
          "parser.o: parser.c parser.h lexer.h util.h matrix.h list.h vector.h \\\n platform.h config.h\n" +
          headers[1] +
          "main.o: main.c parser.h lexer.h util.h log.h matrix.h list.h vector.h \\\n platform.h config.h\n" +
          headers[0]);
  EXPECT_EQ(got.status, 0);
}

// gcc -MM -MP m.c sub/n.c, where m.c and sub/n.c include these seven
// headers in this order, wrote exactly this (gcc 12).
TEST(MakeTest, TheBytesGccWrites) {
  // The names cover the characters that need special spelling, and then lengths that force
  // folding. The long ones take about 40 columns each, so no two of them fit on one line.
  const std::vector<std::string> headers = {"a b.h",
                                            "c$d.h",
                                            "e#f.h",
                                            "g\\ h.h",
                                            "averyveryverylongheadername_number_one.h",
                                            "averyveryverylongheadername_number_two.h",
                                            "x/averyveryverylongheadername_number_three.h"};
  std::string text;
  for (const std::string source : {"m.c", "sub/n.c"}) {
    text += "File " + source + " includes: \n";
    for (const std::string& header : headers) {
      text += "     " + header + ";\n";
    }
    text += "\n";
  }
  // Each header needs a section of its own, even an empty one. make leaves out names without a
  // section, and the rule would otherwise list nothing but the source.
  for (const std::string& header : headers) {
    text += "File " + header + " includes: \n\n";
  }
  // This is all that follows the source's name, and it is the same for both sources. In the
  // expected text sub/n.c gives the target n.o: with no object directory, the source's directory
  // is dropped, as gcc does it.
  const std::string rule =
      " a\\ b.h c$$d.h e\\#f.h g\\\\\\ h.h \\\n averyveryverylongheadername_number_one.h \\\n"
      " averyveryverylongheadername_number_two.h \\\n x/averyveryverylongheadername_number_three.h\n"
      "a\\ b.h:\nc$$d.h:\ne\\#f.h:\ng\\\\\\ h.h:\naveryveryverylongheadername_number_one.h:\n"
      "averyveryverylongheadername_number_two.h:\nx/averyveryverylongheadername_number_three.h:\n";
  const query::Report report = readReportText(text);
  std::string note;
  const Answer got = collect([&](Output& out) { return query::make(report, {}, {}, out, note); });
  EXPECT_EQ(got.out, "m.o: m.c" + rule + "n.o: sub/n.c" + rule);
}

// Without a view, both members of the cycle group get an edge to util.h, because the report cannot
// tell which of them includes it; with one, only lexer.h does. lexer.h keeps its cycle colour even
// when parser.h is not in the picture. Depth 0 leaves the focus alone, -1 sets no limit, and a
// dashed box is a name without a section.
TEST_F(ExampleTest, DotFocusAndView) {
  // The focus's fields flat: a DotOptions in each case makes g++ 12 at -O3
  // with link-time optimisation warn falsely that its string may be used
  // uninitialised.
  struct Case {
    bool withView;
    std::string focus;
    std::int64_t depth;
    bool includers;
    std::string out;
  };
  const std::string head = "digraph includes {\n  node [shape=box];\n";
  const std::string cycle =
      "  \"parser.h\" [style=filled, fillcolor=\"#f4a582\"];\n"
      "  \"lexer.h\" [style=filled, fillcolor=\"#f4a582\"];\n";
  // The edges inside the group, in red, come after the others, and this piece also closes the
  // graph. The first case can therefore end with it, while the other cases write their own closing
  // brace.
  const std::string ring =
      "  \"parser.h\" -> \"lexer.h\" [color=red];\n  \"lexer.h\" -> \"parser.h\" [color=red];\n}\n";
  const std::vector<Case> cases = {
      {false, "util.h", 1, true,
       head + cycle +
           "  \"util.h\" [peripheries=2];\n  \"parser.h\" -> \"util.h\";\n  \"lexer.h\" -> \"util.h\";\n" +
           ring},
      {true, "util.h", 1, true,
       head + "  \"lexer.h\" [style=filled, fillcolor=\"#f4a582\"];\n  \"util.h\" [peripheries=2];\n  "
              "\"lexer.h\" -> "
              "\"util.h\";\n}\n"},
      {false, "lexer.c", 1, false,
       head + "  \"lexer.c\" [peripheries=2];\n  \"parser.h\" [style=filled, fillcolor=\"#f4a582\"];\n"
              "  \"log.h\";\n  \"lexer.c\" -> \"parser.h\";\n  \"lexer.c\" -> \"log.h\";\n}\n"},
      {true, "lexer.c", 1, false,
       head + "  \"lexer.c\" [peripheries=2];\n  \"lexer.h\" [style=filled, fillcolor=\"#f4a582\"];\n  "
              "\"log.h\";\n"
              "  \"lexer.c\" -> \"lexer.h\";\n  \"lexer.c\" -> \"log.h\";\n}\n"},
      {false, "config.h", -1, false,
       head + "  \"config.h\" [peripheries=2];\n  \"stddef.h\" [style=dashed];\n"
              "  \"config.h\" -> \"stddef.h\";\n}\n"},
      {false, "config.h", 0, true, head + "  \"config.h\" [peripheries=2];\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focus);
    // The options are made anew for each case, so that nothing set for one case carries over to
    // the next. `focused` is a separate flag from the focus's name because the empty string is
    // itself a name a report can have.
    query::DotOptions options;
    options.focused = true;
    options.focus = c.focus;
    options.depth = c.depth;
    options.includers = c.includers;
    std::string note;
    const query::View* v = c.withView ? view() : nullptr;
    const Answer got = collect([&](Output& out) { return query::dot(report_, v, options, out, note); });
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.status, 0);
  }
}

// With no header to list, the JSON is still one complete document with an empty array, so a
// program reading it needs no special case. The status 1 carries the news that there were no rows.
TEST(CostsTest, NoRowsIsJsonToo) {
  const query::Report report = readReportText("File a.c includes: \n\n");
  const Answer got =
      collect([&](Output& out) { return query::costs(report, nullptr, query::Format::kJson, {}, out); });
  EXPECT_EQ(got.out, "{\"format\": \"incdeps-query costs 1\", \"headers\": []}\n");
  EXPECT_EQ(got.status, 1);
}

// `#include ""` names the empty name, which can be a focus like any other.
TEST(DotTest, TheEmptyNameAsFocus) {
  // a.c includes the focus but is missing from the picture: `includers` is not set here, so only
  // what the focus itself includes is followed. The report's second section is the one of the
  // empty name, written with nothing between `File ` and ` includes: `.
  const query::Report report = readReportText(
      "File a.c includes: \n     ;\n     b.h;\n\nFile  includes: \n     b.h;\n\nFile b.h includes: \n\n");
  query::DotOptions options;
  options.focused = true;
  std::string note;
  const Answer got = collect([&](Output& out) { return query::dot(report, nullptr, options, out, note); });
  EXPECT_EQ(got.out,
            "digraph includes {\n  node [shape=box];\n  \"\" [peripheries=2];\n  \"b.h\";\n  \"\" -> "
            "\"b.h\";\n}\n");
  EXPECT_EQ(got.status, 0);
}

// With a view, the picture's edges are its direct includes: a.c includes
// b.h and c.h, and b.h includes c.h, so c.h has two includers although the
// reduction leaves one.
TEST(DotTest, TheViewsDirectIncludesAreEdges) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / ".incdeps");
  // Three records of three fields follow the heading. The record from a.c to c.h is the one that
  // matters, because the reduction drops that edge: a.c already reaches c.h through b.h. The list
  // of files holds only its heading, as a picture needs no sizes.
  writeFile(dir.file(".incdeps/includes"), nulEnded({"incdeps-view includes 1", "a.c", "b.h", "b.h", "a.c",
                                                     "c.h", "c.h", "b.h", "c.h", "c.h"}));
  writeFile(dir.file(".incdeps/files"), nulEnded({"incdeps-view files 1"}));
  query::Report report = readReportText(
      "File a.c includes: \n     b.h;\n     c.h;\n\nFile b.h includes: \n     c.h;\n\nFile c.h includes: "
      "\n\n");
  query::View view;
  ASSERT_EQ(query::readView(dir.path().string(), report, view), "");
  query::DotOptions options;
  options.focused = true;
  options.focus = "c.h";
  options.includers = true;
  std::string note;
  const std::string nodes =
      "digraph includes {\n  node [shape=box];\n  \"a.c\";\n  \"b.h\";\n  \"c.h\" [peripheries=2];\n";
  const Answer got = collect([&](Output& out) { return query::dot(report, &view, options, out, note); });
  EXPECT_EQ(got.out, nodes + "  \"a.c\" -> \"b.h\";\n  \"a.c\" -> \"c.h\";\n  \"b.h\" -> \"c.h\";\n}\n");
  // The same question without the view. c.h now has only the edge from b.h, and a.c is two steps
  // away. The depth was left at its default, which stops after one step here, so a.c is not drawn.
  const Answer reduced =
      collect([&](Output& out) { return query::dot(report, nullptr, options, out, note); });
  EXPECT_EQ(reduced.out,
            "digraph includes {\n  node [shape=box];\n  \"b.h\";\n  \"c.h\" [peripheries=2];\n"
            "  \"b.h\" -> \"c.h\";\n}\n");
}

// What makes a large picture readable: a direction, a directory as one
// node, a limit past which the rest is one node, and a legend.
TEST(DotTest, PicturesThatScale) {
  // app/main.c lists lib/b.h, yet no picture below draws that edge, because lib/a.h already leads
  // there. z.h has no directory and no section, so it stands outside the clusters and is dashed.
  const query::Report report = readReportText(
      "File app/main.c includes: \n     lib/a.h;\n     lib/b.h;\n     z.h;\n\nFile lib/a.h includes: \n     "
      "lib/b.h;\n\nFile lib/b.h includes: \n\n");
  struct Case {
    std::string rankdir;
    std::size_t maxNodes;
    bool byDirectory;
    std::string out;  // after the head
  };
  const std::string head = "digraph includes {\n  node [shape=box];\n";
  // Nodes that are not files have ids beginning with `\n`. No file's node can have such an id,
  // since a backslash in a name is written doubled. The limit includes the node for the rest: with
  // 3 allowed, four files become two files and "2 more". Edges between files merged into one node
  // vanish, such as lib/a.h to lib/b.h when lib/ is one node.
  const std::vector<Case> cases = {
      {"LR", 0, false,
       "  rankdir=LR;\n  \"z.h\" [style=dashed];\n"
       "  subgraph cluster_0 {\n    label=\"app\";\n    \"app/main.c\";\n  }\n"
       "  subgraph cluster_1 {\n    label=\"lib\";\n    \"lib/a.h\";\n    \"lib/b.h\";\n  }\n"
       "  \"app/main.c\" -> \"lib/a.h\";\n  \"app/main.c\" -> \"z.h\";\n  \"lib/a.h\" -> \"lib/b.h\";\n}\n"},
      {"", 0, true,
       "  \"\\napp/\" [label=\"app/\", shape=folder];\n  \"\\nlib/\" [label=\"lib/\", shape=folder];\n"
       "  \"z.h\" [style=dashed];\n  \"\\napp/\" -> \"\\nlib/\";\n  \"\\napp/\" -> \"z.h\";\n}\n"},
      {"", 3, false,
       "  \"\\nmore\" [label=\"2 more\", style=dotted];\n"
       "  subgraph cluster_0 {\n    label=\"app\";\n    \"app/main.c\";\n  }\n"
       "  subgraph cluster_1 {\n    label=\"lib\";\n    \"lib/a.h\";\n  }\n"
       "  \"app/main.c\" -> \"lib/a.h\";\n  \"app/main.c\" -> \"\\nmore\";\n  \"lib/a.h\" -> "
       "\"\\nmore\";\n}\n"},
      {"", 2, true,
       "  \"\\nlib/\" [label=\"lib/\", shape=folder];\n  \"\\nmore\" [label=\"2 more\", style=dotted];\n"
       "  \"\\nmore\" -> \"\\nlib/\";\n}\n"},  // lib/ has the most edges
  };
  for (const Case& c : cases) {
    query::DotOptions options;
    options.rankdir = c.rankdir;
    options.maxNodes = c.maxNodes;
    options.byDirectory = c.byDirectory;
    std::string note;
    const Answer got = collect([&](Output& out) { return query::dot(report, nullptr, options, out, note); });
    EXPECT_EQ(got.out, head + c.out);
  }
  // The focus keeps its own node, the nearest nodes are kept first, and the
  // legend says what the lines and colours mean.
  query::DotOptions options;
  // lib/b.h stays a node of its own inside a lib cluster, while lib/a.h is folded into lib/, so
  // the edge between the two is still visible as lib/ to lib/b.h. z.h is absent, because the
  // picture follows only the includers of the focus and z.h does not lead to it.
  options.focused = true;
  options.focus = "lib/b.h";
  options.includers = true;
  options.depth = -1;
  options.byDirectory = true;
  options.legend = true;
  std::string note;
  const Answer got = collect([&](Output& out) { return query::dot(report, nullptr, options, out, note); });
  EXPECT_EQ(
      got.out,
      head +
          "  \"\\napp/\" [label=\"app/\", shape=folder];\n  \"\\nlib/\" [label=\"lib/\", shape=folder];\n"
          "  subgraph cluster_0 {\n    label=\"lib\";\n    \"lib/b.h\" [peripheries=2];\n  }\n"
          "  subgraph cluster_legend {\n    label=\"legend\";\n"
          "    \"\\nlegend read\" [label=\"a file with a section\"];\n"
          "    \"\\nlegend unread\" [label=\"a name without one\", style=dashed];\n"
          "    \"\\nlegend cycle\" [label=\"a cycle group (a colour each)\", style=filled, "
          "fillcolor=\"#f4a582\"];\n"
          "    \"\\nlegend focus\" [label=\"the focus\", peripheries=2];\n"
          "    \"\\nlegend read\" -> \"\\nlegend unread\" [label=\"includes\"];\n"
          "    \"\\nlegend cycle\" -> \"\\nlegend cycle\" [label=\"inside a group\", color=red];\n  }\n"
          "  \"\\napp/\" -> \"\\nlib/\";\n  \"\\nlib/\" -> \"lib/b.h\";\n}\n");
}

// The names of the report, in every answer that gives them all: those with
// a section, those a section lists and those that could not be opened; a
// name that only the view has is none of them.
TEST(NameSetTest, EveryNameOfTheReportAndNoOther) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / ".incdeps");
  // other.c has both an include and a size in the view but no place in the report. It must not
  // turn up in any of the answers below, neither as a file nor at the end of an edge to b.h.
  writeFile(dir.file(".incdeps/includes"),
            nulEnded({"incdeps-view includes 1", "a.c", "b.h", "b.h", "other.c", "b.h", "b.h"}));
  writeFile(dir.file(".incdeps/files"), nulEnded({"incdeps-view files 1", "a.c", "3", "other.c", "5"}));
  query::Report report = readReportText(
      "Error opening file gone.c\nCan't parse file gone.c\nFile a.c includes: \n     b.h;\n\n");
  query::View view;
  ASSERT_EQ(query::readView(dir.path().string(), report, view), "");
  // b.h is only listed and gone.c could not be opened, so neither has a section and both count as
  // unread. In the order they come before a.c, which includes b.h.
  const Answer unread =
      collect([&](Output& out) { return query::list(report, query::ListKind::kUnread, out); });
  EXPECT_EQ(unread.out, "b.h\ngone.c\n");
  const Answer order = collect([&](Output& out) { return query::order(report, out); });
  EXPECT_EQ(order.out, "b.h\ngone.c\na.c\n");
  const Answer json = collect([&](Output& out) { return query::json(report, &view, out); });
  EXPECT_EQ(
      json.out,
      "{\"cycles\": [],\n\"edges\": [\n  [\"a.c\", \"b.h\"]\n],\n\"files\": [\n"
      "  {\"direct\": [\"b.h\"], \"includes\": [\"b.h\"], \"name\": \"a.c\", \"read\": true, \"size\": 3},\n"
      "  {\"direct\": [], \"includes\": [], \"name\": \"b.h\", \"read\": false, \"size\": null},\n"
      "  {\"direct\": [], \"includes\": [], \"name\": \"gone.c\", \"read\": false, \"size\": null}\n"
      "],\n\"format\": \"incdeps-query json 1\"}\n");
  std::string note;
  const Answer dot = collect([&](Output& out) { return query::dot(report, &view, {}, out, note); });
  EXPECT_EQ(dot.out,
            "digraph includes {\n  node [shape=box];\n  \"gone.c\" [style=dashed];\n  \"a.c\";\n"
            "  \"b.h\" [style=dashed];\n  \"a.c\" -> \"b.h\";\n}\n");
}

TEST_F(ExampleTest, DotClustersByDirectory) {
  // This test reads its own small report instead of the fixture's, since the example's names have
  // no directories. Clusters are numbered from 0, one for each directory.
  const query::Report report = readReportText(
      "File app/main.c includes: \n     lib/a.h;\n     lib/b.h;\n\nFile lib/a.h includes: \n     lib/b.h;\n\n"
      "File lib/b.h includes: \n\n");
  std::string note;
  const Answer got = collect([&](Output& out) { return query::dot(report, nullptr, {}, out, note); });
  EXPECT_EQ(got.out,
            "digraph includes {\n  node [shape=box];\n"
            "  subgraph cluster_0 {\n    label=\"app\";\n    \"app/main.c\";\n  }\n"
            "  subgraph cluster_1 {\n    label=\"lib\";\n    \"lib/a.h\";\n    \"lib/b.h\";\n  }\n"
            "  \"app/main.c\" -> \"lib/a.h\";\n  \"lib/a.h\" -> \"lib/b.h\";\n}\n");
}

// old.h has a section, but nothing lists it, which makes it dead. The .c files are not listed by
// anything either, yet they are not named, being sources. The extra section can simply be appended
// because the example report ends with the blank line of its last section. On the example as it
// is, nothing is dead and the status is 1.
TEST_F(ExampleTest, DeadOrderAndList) {
  const query::Report report =
      readReportText(exampleReport() + "File old.h includes: \n     config.h;\n     stddef.h;\n\n");
  const Answer dead = collect([&](Output& out) { return query::dead(report, out); });
  EXPECT_EQ(dead.out, "old.h\n");
  EXPECT_EQ(collect([&](Output& out) { return query::dead(report_, out); }).status, 1);
  // A name comes after all that it includes, so the six unread names lead and the sources close
  // the list. lexer.h and parser.h include each other and cannot both come after the other; they
  // stand side by side, after everything the group needs.
  const Answer order = collect([&](Output& out) { return query::order(report_, out); });
  EXPECT_EQ(order.out,
            "debug.h\nstddef.h\nstdint.h\nstdio.h\nstdlib.h\nstring.h\nconfig.h\nlist.h\nplatform.h\nutil.h\n"
            "log.h\nvector.h\nmatrix.h\nlexer.h\nparser.h\nparser.c\nlexer.c\nmain.c\n");
  const Answer unread =
      collect([&](Output& out) { return query::list(report_, query::ListKind::kUnread, out); });
  EXPECT_EQ(unread.out, "debug.h\nstddef.h\nstdint.h\nstdio.h\nstdlib.h\nstring.h\n");
}

// Blanking out `.` parts, doubled slashes and a closing slash is plain text work, and no file is
// looked at. The current directory is taken off only at a whole path part: /home/u/tree starts
// with the letters of /home/u/t but is not inside it. The current directory itself keeps its
// absolute name, since nothing would be left of it.
TEST(GivenNamesTest, TreeForms) {
  struct Case {
    std::string name;
    std::string currentDirectory;
    std::string form;
  };
  const std::vector<Case> cases = {
      {"src/util.h", "/home/u/t", "src/util.h"},
      {"./src/util.h", "/home/u/t", "src/util.h"},
      {"src//util.h", "/home/u/t", "src/util.h"},
      {"src/./util.h/", "/home/u/t", "src/util.h"},
      {"/home/u/t/src/util.h", "/home/u/t", "src/util.h"},
      {"/home/u/t/src/util.h", "/home/u/t/", "src/util.h"},
      {"/home/u/tree/x.h", "/home/u/t", "/home/u/tree/x.h"},  // beside the current directory, not in it
      {"/home/u/t", "/home/u/t", "/home/u/t"},
      {"//x.h", "", "/x.h"},
      {"/a/b.h", "/", "a/b.h"},
      {"../x.h", "/home/u/t", "../x.h"},
      {"a/../b.h", "/home/u/t", "a/../b.h"},  // a link may make a/.. another place
      {"", "/home/u/t", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(query::treeForm(c.name, c.currentDirectory), c.form) << c.name << " in " << c.currentDirectory;
  }
}

// The report here has both x.h and ./x.h. A name spelled just as the report has it finds that one
// alone; `.//x.h` matches no spelling, so it finds both names that share its form. /u/a.c is
// outside the current directory /t, and the `..` in src/../a.c is not resolved, so neither is
// found.
TEST(GivenNamesTest, FindsTheReportsNamesOfOneForm) {
  const query::Report report = readReportText(
      "File ./a.c includes: \n     src/util.h;\n     x.h;\n     ./x.h;\n\nFile src/util.h includes: \n\n");
  const query::NameFinder finder(report, "/t");
  struct Case {
    std::string given;
    std::vector<std::string> found;
  };
  const std::vector<Case> cases = {
      {"./a.c", {"./a.c"}},  {"a.c", {"./a.c"}},
      {"/t/a.c", {"./a.c"}}, {"./src//util.h", {"src/util.h"}},
      {"x.h", {"x.h"}},                                     // as written, when the report has it
      {"./x.h", {"./x.h"}},  {".//x.h", {"x.h", "./x.h"}},  // else every name of its form
      {"/u/a.c", {}},        {"src/../a.c", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found;
    for (const query::NameId id : finder.find(c.given)) {
      found.emplace_back(report.names.name(id));
    }
    EXPECT_EQ(found, c.found) << c.given;
  }
}

// A name is kept if it lies under one of the `under` paths, or if there are none, and under none
// of the `exclude` paths. Both sides are compared in their tree form and by whole parts: "src"
// covers ./src/d.h but not srcx/c.h. A path may also name one file. "." covers all the relative
// names, but not /usr/g.h.
TEST(GivenNamesTest, UnderAndExclude) {
  struct Case {
    std::vector<std::string> under;
    std::vector<std::string> exclude;
    std::string kept;  // of the names below
  };
  const std::vector<std::string> names = {"src/a.h", "src/sub/b.h", "srcx/c.h", "./src/d.h",
                                          "lib/e.h", "f.h",         "/usr/g.h"};
  const std::vector<Case> cases = {
      {{}, {}, "src/a.h src/sub/b.h srcx/c.h ./src/d.h lib/e.h f.h /usr/g.h "},
      {{"src"}, {}, "src/a.h src/sub/b.h ./src/d.h "},
      {{"./src/"}, {"src/sub"}, "src/a.h ./src/d.h "},
      {{"src", "lib"}, {}, "src/a.h src/sub/b.h ./src/d.h lib/e.h "},
      {{}, {"/usr", "src"}, "srcx/c.h lib/e.h f.h "},
      {{"/t/lib"}, {}, "lib/e.h "},
      {{"."}, {}, "src/a.h src/sub/b.h srcx/c.h ./src/d.h lib/e.h f.h "},
      {{"src/a.h"}, {}, "src/a.h "},
  };
  for (const Case& c : cases) {
    // The fields are, in order, the paths to keep, those to leave out and the current directory.
    // The last is what turns /t/lib into lib.
    const query::PathFilter filter{c.under, c.exclude, "/t"};
    std::string kept;
    for (const std::string& name : names) {
      kept += filter.keeps(name) ? name + " " : "";
    }
    EXPECT_EQ(kept, c.kept);
  }
}

// A tree with two sources of one name, and a header outside it.
const std::string kTwoUtils =
    "File src/util.c includes: \n     common.h;\n     /usr/include/stdio.h;\n\n"
    "File lib/util.c includes: \n     common.h;\n     lib/lib.h;\n\n"
    "File common.h includes: \n\nFile lib/lib.h includes: \n\n";

// Unknown names are reported one to a line in the note. Without strict the known ones are still
// answered; with it, one unknown name empties the answer and makes the status 2. The filter works
// on what is printed, not on the search: with only "lib" kept, the changed common.h lies outside
// it and lib/util.c is still found. If the filter leaves nothing, the status is 1.
TEST(AffectedTest, NamesNotInTheReportAndFilters) {
  const query::Report report = readReportText(kTwoUtils);
  struct Case {
    std::vector<std::string> changed;
    bool strict;
    query::PathFilter filter;
    std::string out;
    int status;
    std::string note;
  };
  const std::vector<Case> cases = {
      {{"./common.h", "nope.h"},
       false,
       {},
       "src/util.c\nlib/util.c\ncommon.h\n",
       0,
       "nope.h is not in the report"},
      {{"./common.h", "nope.h"}, true, {}, "", 2, "nope.h is not in the report"},
      {{"/t/lib//lib.h", "a.h", "b.h"},
       false,
       {},
       "lib/util.c\nlib/lib.h\n",
       0,
       "a.h is not in the report\nb.h is not in the report"},
      {{"common.h"}, true, {{"lib"}, {}, "/t"}, "lib/util.c\n", 0, ""},
      {{"common.h"}, true, {{}, {"lib", "common.h"}, "/t"}, "src/util.c\n", 0, ""},
      {{"common.h"}, true, {{"third"}, {}, "/t"}, "", 1, ""},
  };
  for (const Case& c : cases) {
    query::Names names = given(c.changed);
    // The directory is set by hand, so that /t/lib//lib.h means lib/lib.h wherever the test
    // happens to run.
    names.currentDirectory = "/t";
    names.strict = c.strict;
    std::string note;
    const Answer got =
        collect([&](Output& out) { return query::affected(report, names, false, c.filter, out, note); });
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(note, c.note);
  }
}

// Excluding /usr removes the row of /usr/include/stdio.h and leaves the other rows' counts as they
// are: common.h still has its two includers. With no view, the byte columns are "-".
TEST(CostsTest, UnderAndExclude) {
  const query::Report report = readReportText(kTwoUtils);
  const query::PathFilter filter{{}, {"/usr"}, "/t"};
  const Answer got =
      collect([&](Output& out) { return query::costs(report, nullptr, query::Format::kTsv, filter, out); });
  EXPECT_EQ(got.out,
            "includers\tfiles\town_bytes\ttransitive_bytes\ttotal_bytes\tname\n"
            "2\t1\t-\t-\t-\tcommon.h\n1\t1\t-\t-\t-\tlib/lib.h\n");
}

// The first group covers the report's only cycle, so nothing is printed. The second matches no
// cycle and is mentioned in the note, its names sorted: util.h was written first, but list.h is
// named first. strict changes only the status, from 0 to 1, and not the text.
TEST_F(ExampleTest, CyclesSayAStaleAllowedGroup) {
  const std::string allowed = "lexer.h\nparser.h\n\nutil.h\nlist.h\n";
  for (const bool strict : {false, true}) {
    std::string note;
    const Answer got = collect(
        [&](Output& out) { return query::cycles(report_, allowed, "allowed.txt", strict, out, note); });
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.status, strict ? 1 : 0);
    EXPECT_EQ(note, "allowed.txt: an allowed group that is no cycle group of the report: list.h util.h");
  }
}

TEST_F(ExampleTest, DirectIncludesAndIncluders) {
  struct Case {
    bool withView;
    std::string name;
    bool includers;
    std::string out;
  };
  const std::vector<Case> cases = {
      {true, "lexer.c", false, "lexer.h\nlog.h\n"},
      {false, "lexer.c", false, "parser.h\nlog.h\n"},  // the reduced includes
      {true, "util.h", true, "lexer.h\n"},
      {false, "util.h", true, "lexer.h\nparser.h\n"},
      {true, "platform.h", true, "log.h\nvector.h\n"},
      {true, "stdio.h", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string note;
    const query::View* v = c.withView ? view() : nullptr;
    const Answer got = collect(
        [&](Output& out) { return query::direct(report_, v, given({c.name}), c.includers, out, note); });
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.status, c.out.empty() ? 1 : 0);
  }
}

TEST(MakeTest, ObjectsDirectoriesAndChosenSources) {
  const query::Report report = readReportText(kTwoUtils);
  struct Case {
    std::vector<std::string> sources;
    query::MakeOptions options;
    std::string out;
    int status;
    std::string note;
  };
  // /usr/include/stdio.h is missing from the expected rule of src/util.c because the report has no
  // section for it. Each string starts after the target's colon, so the cases can put different
  // targets in front.
  const std::string lib = " lib/util.c common.h lib/lib.h\ncommon.h:\nlib/lib.h:\n";
  const std::string src = " src/util.c common.h\ncommon.h:\n";
  const std::vector<Case> cases = {
      {{}, {}, "util.o:" + src + "util.o:" + lib, 0, ""},  // gcc -MM's names
      {{}, {"build", ".o", ""}, "build/src/util.o:" + src + "build/lib/util.o:" + lib, 0, ""},
      {{}, {"./", ".obj", ""}, "src/util.obj:" + src + "lib/util.obj:" + lib, 0, ""},
      {{"./lib/util.c"}, {"o b$j", ".o", ""}, "o\\ b$$j/lib/util.o:" + lib, 0, ""},
      {{"common.h", "gone.c"},
       {},
       "",
       1,
       "common.h is no source with a section in the report\ngone.c is not in the report"},
      {{"gone.c", "src/util.c"}, {}, "util.o:" + src, 0, "gone.c is not in the report"},
  };
  for (const Case& c : cases) {
    std::string note;
    const Answer got =
        collect([&](Output& out) { return query::make(report, given(c.sources), c.options, out, note); });
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(note, c.note);
  }
  // The request that gave a rule and status 0 above now fails with 2, since strict accepts no
  // unknown name.
  query::Names strict = given({"gone.c", "src/util.c"});
  strict.strict = true;
  std::string note;
  EXPECT_EQ(collect([&](Output& out) { return query::make(report, strict, {}, out, note); }).status, 2);
}

// One dependency file for each source, as gcc -MMD -MP writes it beside the
// object: build/src/util.d for src/util.c.
TEST(MakeTest, DependencyFiles) {
  const query::Report report = readReportText(kTwoUtils);
  TempDir dir;
  // The target inside a file comes from the object directory, here the relative "build", while the
  // files go below the directory in the third field. That is why the file found under the
  // temporary directory still says build/src/util.o. The subdirectories do not exist beforehand
  // and are made along the way.
  query::MakeOptions options{"build", ".o", dir.file("build")};
  std::string note;
  const Answer got = collect([&](Output& out) { return query::make(report, {}, options, out, note); });
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(note, "");
  EXPECT_EQ(readAll(dir.file("build/src/util.d")), "build/src/util.o: src/util.c common.h\ncommon.h:\n");
  EXPECT_EQ(readAll(dir.file("build/lib/util.d")),
            "build/lib/util.o: lib/util.c common.h lib/lib.h\ncommon.h:\nlib/lib.h:\n");
  // A source that has no place under a directory is refused before anything is written.
  const query::Report outside = readReportText("File ../x.c includes: \n\nFile /abs/y.c includes: \n\n");
  // A fresh directory shows that nothing was written. Both sources without a place are named in
  // one note, so a user sees all of them at once, and not even the target directory "d" is
  // created.
  TempDir other;
  options.depfileDir = other.file("d");
  const Answer refused = collect([&](Output& out) { return query::make(outside, {}, options, out, note); });
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(note,
            "no place under a directory for the object of ../x.c: an absolute name, or one with a .. part\n"
            "no place under a directory for the object of /abs/y.c: an absolute name, or one with a .. part");
  EXPECT_FALSE(std::filesystem::exists(other.file("d")));
}

TEST(FormatsTest, MakeSpellsNamesAsGccDoes) {
  // gcc -MM's spellings of these names.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a b.h", "a\\ b.h"},
      {"c$d.h", "c$$d.h"},
      {"e#f.h", "e\\#f.h"},
      {"g\\ h.h", "g\\\\\\ h.h"},
      {"tab\tx.h", "tab\\\tx.h"},
      {"back\\slash.h", "back\\slash.h"},
      {"caf\xc3\xa9.h", "caf\xc3\xa9.h"},
      {"semi;.h", "semi;.h"},
  };
  for (const auto& [name, spelled] : cases) {
    std::string out;
    query::appendMakeName(out, name);
    EXPECT_EQ(out, spelled) << name;
  }
}

TEST(FormatsTest, JsonStringsKeepEveryByte) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a.h", "\"a.h\""},
      {"caf\xc3\xa9.h", "\"caf\xc3\xa9.h\""},
      {"bad\xff.h", "\"bad\\udcff.h\""},
      {"\xc0\x80", "\"\\udcc0\\udc80\""},                        // an overlong NUL
      {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},             // a surrogate
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},              // U+1F600
      {"\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},  // past U+10FFFF
      {"\xe2\x82", "\"\\udce2\\udc82\""},                        // cut short
      {"q\"b\\s", "\"q\\\"b\\\\s\""},
      {"t\tc\x01\x7f", "\"t\\tc\\u0001\\u007f\""},
  };
  for (const auto& [bytes, json] : cases) {
    std::string out;
    query::appendJsonString(out, bytes);
    EXPECT_EQ(out, json);
  }
}

// Inside a quoted DOT string, quotes and backslashes get a backslash. Doubling the backslash also
// keeps a name from being read as one of DOT's own escapes, such as the `\n` that starts the ids
// of folder nodes.
TEST(FormatsTest, DotQuotesNames) {
  std::string out;
  query::appendDotString(out, "a \"b\" \\c.h");
  EXPECT_EQ(out, "\"a \\\"b\\\" \\\\c.h\"");
}

// Records are counted from 1 after the heading, which is not itself a record. An include record
// has three fields and a file record two. Taking the last 4 bytes off goodIncludes removes "a.h"
// and its NUL, so record 1 is left with two fields; adding "b.c" alone starts a record 2 that
// never ends.
TEST(ViewReaderTest, WhatIsNotAViewNamesItsFileAndRecord) {
  struct Case {
    std::string includes;
    std::string files;
    std::string error;  // after the directory
  };
  const std::string goodFiles = nulEnded({"incdeps-view files 1", "a.h", "12"});
  const std::string goodIncludes = nulEnded({"incdeps-view includes 1", "a.c", "a.h", "a.h"});
  const std::vector<Case> cases = {
      {"", goodFiles, "/.incdeps/includes: empty, or no NUL after its first field"},
      {nulEnded({"incdeps-view includes 2"}), goodFiles,
       "/.incdeps/includes: does not start with `incdeps-view includes 1`"},
      {goodIncludes.substr(0, goodIncludes.size() - 4), goodFiles,
       "/.incdeps/includes: record 1: cut short (truncated)"},
      {goodIncludes + nulEnded({"b.c"}), goodFiles, "/.incdeps/includes: record 2: cut short (truncated)"},
      {goodIncludes, nulEnded({"incdeps-view files 1", "a.h", "1x"}),
       "/.incdeps/files: record 1: the size of a.h is not a decimal number: 1x"},
      {goodIncludes, nulEnded({"incdeps-view files 1", "a.h"}),
       "/.incdeps/files: record 1: cut short (truncated)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / ".incdeps");
    writeFile(dir.file(".incdeps/includes"), c.includes);
    writeFile(dir.file(".incdeps/files"), c.files);
    query::Report report = readReportText("File a.c includes: \n     a.h;\n\n");
    query::View view;
    // The directory's name differs from run to run, so the table holds only the rest of the
    // message and the directory is put in front here.
    EXPECT_EQ(query::readView(dir.path().string(), report, view), dir.path().string() + c.error);
  }
  TempDir empty;
  query::Report report = readReportText("File a.c includes: \n\n");
  query::View view;
  EXPECT_EQ(query::readView(empty.path().string(), report, view),
            "cannot open " + empty.path().string() + "/.incdeps/includes: No such file or directory");
}

#ifndef _WIN32
// The program as a script runs it.
TEST(QueryProgramTest, StatusesMessagesAndStandardInput) {
  // The scripts run one after another in the same directory and see each other's files. Several
  // write `allowed`, each before using it. The last one overwrites view/.incdeps/files with junk,
  // so a case that needs the view has to go before it.
  struct Case {
    std::string command;
    std::string out;
    std::string err;
    int status;
  };
  const std::string report = std::string(INCDEPS_EXAMPLES) + "/expected_report.txt";
  // The status checked is that of the script's last command. After `cycles > allowed;` the first
  // run's 1 is dropped, and in a pipe ending in head it is head's status that counts. That same
  // case shows that the output of cycles can be given back as an allowed file. Wrong usage and
  // unreadable input give 2, while 1 is kept for an empty or negative answer.
  const std::vector<Case> cases = {
      {"incdeps-query affected list.h -r report.txt --sources", "lexer.c\nparser.c\nmain.c\n", "", 0},
      {"incdeps-query affected --sources list.h < report.txt", "lexer.c\nparser.c\nmain.c\n", "", 0},
      {"incdeps-query affected absent.h -r report.txt", "", "incdeps-query: absent.h is not in the report\n",
       1},
      {"incdeps-query cycles -r report.txt > /dev/null", "", "", 1},
      {"incdeps-query cycles -r report.txt > allowed; incdeps-query cycles --allow allowed -r report.txt", "",
       "", 0},
      {"incdeps-query why main.c absent.h -r report.txt", "",
       "incdeps-query: absent.h is not in the report\n", 1},
      {"incdeps-query", "", "incdeps-query: no command\nTry 'incdeps-query --help'.\n", 2},
      {"incdeps-query frobnicate", "",
       "incdeps-query: unknown command frobnicate\nTry 'incdeps-query --help'.\n", 2},
      {"incdeps-query why main.c", "",
       "incdeps-query: why takes two names: FROM TO\nTry 'incdeps-query --help'.\n", 2},
      {"incdeps-query costs --format xml", "",
       "incdeps-query: --format takes table, tsv or json, not xml\nTry 'incdeps-query --help'.\n", 2},
      {"incdeps-query dead -r missing.txt", "",
       "incdeps-query: cannot open missing.txt: No such file or directory\n", 2},
      {"head -c 100 report.txt | incdeps-query dead", "",
       "incdeps-query: standard input, line 7: the report ends inside this line (no line feed): truncated; "
       "not an incdeps report\n",
       2},
      {": | incdeps-query order", "",
       "incdeps-query: standard input, line 1: the report is empty; not an incdeps "
       "report\n",
       2},
      {"incdeps-query dead -r report.txt --view .", "",
       "incdeps-query: cannot open ./.incdeps/includes: No such file or directory; not a view's list\n", 2},
      {"incdeps-query --help | head -1", "Usage: incdeps-query COMMAND [OPTION]... [ARGUMENT]...\n", "", 0},
      {"incdeps-query why --view view -r report.txt main.c stddef.h",
       "main.c\nlog.h\nplatform.h\nconfig.h\nstddef.h\n", "", 0},
      {"incdeps-query costs --format tsv --view view -r report.txt | head -2",
       "includers\tfiles\town_bytes\ttransitive_bytes\ttotal_bytes\tname\n3\t11\t167\t973\t2919\tlexer.h\n",
       "", 0},
      {"incdeps \"$(printf 'x\\r')\" m.c > r; incdeps-query list -r r", "0 m.c\n", "", 0},
      {"incdeps-query --version", "incdeps-query 1.0.0\n", "", 0},
      {"incdeps-query affected --strict ./list.h absent.h -r report.txt", "",
       "incdeps-query: absent.h is not in the report\n", 2},
      {"incdeps-query affected --sources \"$PWD/list.h\" -r report.txt", "lexer.c\nparser.c\nmain.c\n", "",
       0},
      {"incdeps-query make --depfiles deps --object-dir obj main.c -r report.txt && head -1 deps/main.d",
       "obj/main.o: main.c parser.h lexer.h util.h log.h matrix.h list.h vector.h \\\n", "", 0},
      {"incdeps-query direct --includers util.h -r report.txt --view view", "lexer.h\n", "", 0},
      {"printf 'lexer.h\\nparser.h\\n\\ngone.h\\n' > allowed; incdeps-query cycles --strict --allow allowed "
       "-r report.txt",
       "", "incdeps-query: allowed: an allowed group that is no cycle group of the report: gone.h\n", 1},
      {"printf 'junk\\000' > view/.incdeps/files; incdeps-query dead --view view -r report.txt", "",
       "incdeps-query: view/.incdeps/files: does not start with `incdeps-view files 1`; not a view's list\n",
       2},
  };
  TempDir dir;
  // The report is copied next to the view so that the scripts can use short relative names, which
  // then appear unchanged in the expected messages. m.c is there for the one case that runs
  // incdeps itself.
  std::filesystem::copy_file(report, dir.path() / "report.txt");
  std::filesystem::create_directories(dir.path() / "view" / ".incdeps");
  writeFile(dir.file("view/.incdeps/includes"), kExampleIncludes);
  writeFile(dir.file("view/.incdeps/files"), kExampleFiles);
  writeFile(dir.file("m.c"), "int x;\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const ShellRun run = runScript(dir.path().string(), c.command);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
  }
}

// Lines come without their line feeds. A final line without one is still returned, and a closing
// line feed adds no empty line: "a\n\nb" gives "a", "" and "b". When find meets no further line
// feed, min turns npos into the text's end, and `at` then passes the size and ends the loop. An
// empty text gives no lines.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// --help fits a screen, and every option and command it names is in the
// manual.
TEST(QueryProgramTest, TheHelpAndTheManualAgree) {
  const RunResult run = runChild({INCDEPS_QUERY, "--help"}, INCDEPS_DOCS);
  ASSERT_EQ(run.status, 0);
  const std::string manual = readAll(std::string(INCDEPS_DOCS) + "/incdeps-query.1");
  std::size_t lines = 0;
  for (const std::string& line : splitLines(run.out)) {
    ++lines;
    EXPECT_LE(line.size(), 90U) << line;
  }
  EXPECT_LE(lines, 30U);
  // Each option is found by its two dashes and extends over the small letters and dashes that
  // follow. The search goes on from `end`, at least two characters further, so the loop ends and
  // the same dashes are not met twice.
  for (std::size_t at = 0; (at = run.out.find("--", at)) != std::string::npos;) {
    std::size_t end = at + 2;
    while (end < run.out.size() &&
           (std::islower(static_cast<unsigned char>(run.out[end])) != 0 || run.out[end] == '-')) {
      ++end;
    }
    // The manual's source writes a dash as `\-`, so --view has to be looked up as `\-\-view`.
    std::string roff;
    for (const char c : run.out.substr(at, end - at)) {
      roff += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    EXPECT_NE(manual.find(roff), std::string::npos) << run.out.substr(at, end - at);
    at = end;
  }
  // The commands are listed by hand here, so a new command is checked only once it is added. An
  // entry is a `.TP` line followed directly by the command in one of three bold macros; a mere
  // mention of the word in running text does not count.
  for (const std::string command :
       {"affected", "cycles", "why", "direct", "costs", "json", "make", "dot", "dead", "order", "list"}) {
    const std::array<const char*, 3> macros = {".B ", ".BI ", ".BR "};
    const bool entry = std::any_of(macros.begin(), macros.end(), [&](const char* macro) {
      return manual.find(std::string(".TP\n") + macro + command) != std::string::npos;
    });
    EXPECT_TRUE(entry) << command << " has no entry in the manual";
  }
}

// A report that the user may not read is refused with the system's reason.
TEST(QueryProgramTest, SaysWhyAFileCannotBeOpened) {
  // Root may read a file whatever its permission bits say, so the refusal can only be provoked as
  // another user, and only root can switch to one. Elsewhere the test is skipped rather than
  // failed.
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root, to run as another user";
  }
  TempDir dir;
  // The directory is opened to all so that the other user can get into it. The refusal then comes
  // from r.txt itself, which only its owner may read, and not from the way to it.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  writeFile(dir.file("r.txt"), "File a.c includes: \n\n");
  std::filesystem::permissions(dir.file("r.txt"), std::filesystem::perms::owner_read);
  RunOptions options;
  options.user = 65534;  // nobody
  const RunResult run = runChild({INCDEPS_QUERY, "list", "-r", "r.txt"}, dir.path(), options);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "incdeps-query: cannot open r.txt: Permission denied\n");
  EXPECT_EQ(run.status, 2);
}
#endif

}  // namespace
