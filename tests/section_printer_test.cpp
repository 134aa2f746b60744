// The section printer: runs of positions across word boundaries, names of
// every length (the empty one, and longer than the block copied at once),
// into a buffered channel and into a string, from stored and gathered sets.
#include "section_printer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fake_platform.h"
#include "output.h"
#include "set_family.h"

namespace {

using incdeps::Accumulator;
using incdeps::Index;
using incdeps::SectionPrinter;
using incdeps::SetFamily;

constexpr std::size_t kFiles = 200;

struct Run {
  std::vector<std::string> names;  // by file
  std::vector<Index> fileAt;       // a fixed shuffle of the files
  std::vector<std::string_view> views;

  Run() {
    for (std::size_t f = 0; f < kFiles; ++f) {
      // Lengths from 0 to 90: some lines fit the 64-byte block, some do not.
      names.push_back(std::string((f * 7) % 91, static_cast<char>('a' + f % 26)));
      fileAt.push_back(static_cast<Index>((f * 37) % kFiles));
    }
    views.assign(names.begin(), names.end());
  }

  [[nodiscard]] std::string expected(const std::vector<std::size_t>& positions) const {
    std::string text = "File x includes: \n";
    for (const std::size_t p : positions) {
      text += "     " + names[static_cast<std::size_t>(fileAt[p])] + ";\n";
    }
    return text;
  }
};

std::vector<std::size_t> range(std::size_t first, std::size_t end) {
  std::vector<std::size_t> positions;
  for (std::size_t p = first; p < end; ++p) {
    positions.push_back(p);
  }
  return positions;
}

struct Case {
  const char* name;
  std::vector<std::size_t> positions;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"no entries", {}},
      {"the first position", {0}},
      {"the last position", {kFiles - 1}},
      {"a run across a word boundary", {62, 63, 64, 65}},
      {"a whole word", range(64, 128)},
      {"runs ending and starting at word boundaries", {0, 1, 63, 64, 127, 128, 199}},
      {"isolated positions", {3, 5, 7, 70, 140}},
      {"every position", range(0, kFiles)},
  };
  return all;
}

/// Prints each case's positions as a section, stored (`fromFamily`) or
/// gathered, after a first line, and checks the text of each.
void expectSections(bool toChannel, bool fromFamily) {
  const Run run;
  SectionPrinter printer(run.fileAt, run.views);
  SetFamily family;
  family.words = (kFiles + 63) / 64;
  Accumulator accumulator(family.words);
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    for (const std::size_t p : c.positions) {
      accumulator.addLabel(p);
    }
    FakeChannel channel;
    std::string sink;
    Output out = toChannel ? Output(channel) : Output(sink);
    // A first write, so that the buffer exists and lines are copied into it.
    out.write("File x includes: \n");
    if (fromFamily) {
      printer.printSet(out, family, accumulator.finish(family, true));
    } else {
      printer.printGathered(out, accumulator);
      accumulator.clear();
    }
    out.flush();
    EXPECT_EQ(toChannel ? channel.written : sink, run.expected(c.positions));
  }
}

TEST(SectionPrinterTest, StoredSetsToABufferedChannel) { expectSections(true, true); }
TEST(SectionPrinterTest, StoredSetsToAString) { expectSections(false, true); }
TEST(SectionPrinterTest, GatheredSetsToABufferedChannel) { expectSections(true, false); }
TEST(SectionPrinterTest, GatheredSetsToAString) { expectSections(false, false); }

}  // namespace
