// The include graph: closure, ordering and report text, on small literal
// graphs and against the naive matrix model on many random ones.
#include "include_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fake_platform.h"
#include "naive_graph.h"
#include "output.h"

namespace {

std::string reportOf(IncludeGraph& graph) {
  std::string text;
  Output out(text);
  graph.printReport(out);
  out.flush();
  return text;
}

/// Opens `file` and records its includes, the way the reader does.
void scanned(IncludeGraph& graph, const std::string& file, const std::vector<std::string>& includes) {
  const auto index = graph.addFile(file, true);
  for (const auto& name : includes) {
    graph.addInclude(index, graph.addFile(name, false));
  }
}

TEST(IncludeGraphTest, IncludesAddedInGroupsNumberAndLinkAsOneByOne) {
  // Each file's list is the one before it with changes here and there, so
  // that names at their place in that list and names that are not come
  // mixed; the lists are handed over in groups of any size, one list longer
  // than the part of a list that is kept. Every name must get the number of
  // its first meeting and every edge must be recorded, as one call a name
  // does.
  std::mt19937 random(20261225);
  for (int run = 0; run < 40; ++run) {
    IncludeGraph grouped;
    IncludeGraph single;
    std::vector<std::string> list;
    std::vector<std::string> met;
    const int files = 2 + static_cast<int>(random() % 30);
    for (int f = 0; f < files; ++f) {
      for (auto& name : list) {
        if (random() % 4 == 0) {
          name = "h" + std::to_string(random() % 60);
        }
      }
      if (random() % 3 == 0 && !list.empty()) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(random() % list.size()));
      }
      const std::size_t longer = run == 0 && f == 1 ? 5000 : random() % 8;
      for (std::size_t k = 0; k < longer; ++k) {
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(random() % (list.size() + 1)),
                    "h" + std::to_string(random() % (longer > 100 ? 6000 : 60)));
      }
      const std::string file = "f" + std::to_string(random() % 40);
      auto meet = [&](const std::string& name) {
        if (std::find(met.begin(), met.end(), name) == met.end()) {
          met.push_back(name);
        }
      };
      meet(file);
      std::for_each(list.begin(), list.end(), meet);
      const auto includer = grouped.addFile(file, true);
      // Groups of 0 to 79 names, as the reader hands them over.
      const std::vector<std::string_view> views(list.begin(), list.end());
      std::size_t at = 0;
      do {
        const std::size_t group = std::min(views.size() - at, static_cast<std::size_t>(random() % 80));
        grouped.addIncludes(includer, views.data() + at, group);
        at += group;
      } while (at < views.size());
      scanned(single, file, list);
    }
    for (std::size_t n = 0; n < met.size(); ++n) {
      ASSERT_EQ(grouped.addFile(met[n], false), static_cast<IncludeGraph::Index>(n))
          << met[n] << ", run " << run;
    }
    ASSERT_EQ(reportOf(grouped), reportOf(single)) << "run " << run;
  }
}

TEST(IncludeGraphTest, EmptyGraphPrintsNothing) {
  IncludeGraph graph;
  EXPECT_EQ(reportOf(graph), "");
}

TEST(IncludeGraphTest, TypicalRunOrdersIncludersFirst) {
  IncludeGraph graph;
  scanned(graph, "list.h", {"stdlib.h"});
  scanned(graph, "util.h", {"list.h"});
  scanned(graph, "main.c", {"stdio.h", "util.h"});
  EXPECT_EQ(reportOf(graph),
            "File main.c includes: \n"
            "     util.h;\n"
            "     list.h;\n"
            "     stdlib.h;\n"
            "     stdio.h;\n"
            "\n"
            "File util.h includes: \n"
            "     list.h;\n"
            "     stdlib.h;\n"
            "\n"
            "File list.h includes: \n"
            "     stdlib.h;\n"
            "\n");
}

TEST(IncludeGraphTest, TwoFileCycleListsBothInBothSections) {
  IncludeGraph graph;
  scanned(graph, "a.h", {"b.h"});
  scanned(graph, "b.h", {"a.h"});
  EXPECT_EQ(reportOf(graph),
            "File b.h includes: \n     b.h;\n     a.h;\n\n"
            "File a.h includes: \n     b.h;\n     a.h;\n\n");
}

TEST(IncludeGraphTest, SelfIncludeListsItself) {
  IncludeGraph graph;
  scanned(graph, "self.h", {"self.h"});
  EXPECT_EQ(reportOf(graph), "File self.h includes: \n     self.h;\n\n");
}

TEST(IncludeGraphTest, FileMentionedBeforeOpenedKeepsItsIndexAndGetsASection) {
  IncludeGraph graph;
  scanned(graph, "main.c", {"util.h", "unopened.h"});
  EXPECT_EQ(graph.addFile("util.h", true), 1);
  graph.addInclude(1, graph.addFile("list.h", false));
  // Meeting an opened file again in a directive does not clear its flag.
  graph.addInclude(0, graph.addFile("util.h", false));
  EXPECT_EQ(reportOf(graph),
            "File main.c includes: \n     util.h;\n     unopened.h;\n     list.h;\n\n"
            "File util.h includes: \n     list.h;\n\n");
}

TEST(IncludeGraphTest, NamesAreComparedByteForByte) {
  IncludeGraph graph;
  scanned(graph, "main.c", {"util.h", "./util.h", "Util.h", "util.h", ""});
  EXPECT_EQ(graph.fileCount(), 5);
  EXPECT_EQ(reportOf(graph),
            "File main.c includes: \n     util.h;\n     ./util.h;\n     Util.h;\n     ;\n\n");
}

TEST(IncludeGraphTest, OpenedFileWithoutIncludesHasAnEmptySection) {
  IncludeGraph graph;
  scanned(graph, "empty.h", {});
  EXPECT_EQ(reportOf(graph), "File empty.h includes: \n\n");
}

TEST(IncludeGraphTest, NamesAddedAfterAReportAreFoundAsBefore) {
  // The report lets the name index go; a later addition makes it again.
  IncludeGraph graph;
  scanned(graph, "main.c", {"util.h", "list.h"});
  reportOf(graph);
  EXPECT_EQ(graph.addFile("util.h", true), 1);
  graph.addInclude(1, graph.addFile("list.h", false));
  graph.addInclude(1, graph.addFile("list.h", false));
  EXPECT_EQ(graph.fileCount(), 3);
  EXPECT_EQ(reportOf(graph),
            "File main.c includes: \n     util.h;\n     list.h;\n\n"
            "File util.h includes: \n     list.h;\n\n");
}

TEST(IncludeGraphTest, LongChainNamedLastFirstNeedsNoDeepRecursion) {
  // Each file includes the next; naming them from the end makes the ordering
  // pass rotate the whole chain at every step.
  constexpr int kLength = 3000;
  IncludeGraph graph;
  for (int i = kLength - 1; i >= 0; --i) {
    scanned(graph, "f" + std::to_string(i), {"f" + std::to_string(i + 1)});
  }
  const std::string report = reportOf(graph);
  std::string first = "File f0 includes: \n";
  for (int i = 1; i <= kLength; ++i) {
    first += "     f" + std::to_string(i) + ";\n";
  }
  EXPECT_EQ(report.substr(0, first.size()), first);
  const std::string last = "File f2999 includes: \n     f3000;\n\n";
  EXPECT_EQ(report.substr(report.size() - last.size()), last);
}

/// The real graph and the naive model, given the same calls.
struct BothGraphs {
  IncludeGraph graph;
  NaiveGraph naive;

  IncludeGraph::Index add(int file, bool opened) {
    const std::string name = std::to_string(file);
    const auto index = graph.addFile(name, opened);
    EXPECT_EQ(index, naive.addFile(name, opened));
    return index;
  }

  void include(IncludeGraph::Index includer, int file) {
    const auto included = add(file, false);
    graph.addInclude(includer, included);
    naive.addInclude(includer, included);
  }
};

/// One random run: files "0".."n-1"; some are opened (in random order, some
/// twice), each opened one includes a few random names, so there are cycles,
/// self-includes, repeated directives and files mentioned before they are
/// opened.
void randomRun(std::mt19937& random, BothGraphs& both) {
  const int files = std::uniform_int_distribution<int>(1, 120)(random);
  const int maxIncludes = std::uniform_int_distribution<int>(0, 8)(random);
  const double backwardShare = std::uniform_real_distribution<double>(0.0, 0.3)(random);
  std::uniform_int_distribution<int> anyFile(0, files - 1);
  const int scans = std::uniform_int_distribution<int>(0, files + 5)(random);
  for (int s = 0; s < scans; ++s) {
    const int file = anyFile(random);
    const auto includer = both.add(file, true);
    const int includes = std::uniform_int_distribution<int>(0, maxIncludes)(random);
    for (int k = 0; k < includes; ++k) {
      // Mostly "downwards" to higher numbers, like headers in layers; the
      // rest anywhere, which closes cycles.
      int target = anyFile(random);
      if (std::bernoulli_distribution(1.0 - backwardShare)(random) && file + 1 < files) {
        target = std::uniform_int_distribution<int>(file + 1, files - 1)(random);
      }
      both.include(includer, target);
    }
  }
}

/// A larger, sparser run: thousands of files, half of them opened, each
/// including a few files a little further on (and rarely any file), so that
/// the sections range from empty to long, and includer lists too.
void sparseRun(std::mt19937& random, BothGraphs& both) {
  const int files = std::uniform_int_distribution<int>(4000, 6000)(random);
  std::vector<int> opened;
  for (int file = 0; file < files; ++file) {
    if (std::bernoulli_distribution(0.5)(random)) {
      opened.push_back(file);
    }
  }
  std::shuffle(opened.begin(), opened.end(), random);
  opened.insert(opened.end(), opened.begin(), opened.begin() + static_cast<long>(opened.size() / 20));
  for (const int file : opened) {
    const auto includer = both.add(file, true);
    const int includes = std::uniform_int_distribution<int>(0, 3)(random);
    for (int k = 0; k < includes; ++k) {
      int target = std::min(files - 1, file + 1 + std::geometric_distribution<int>(0.15)(random));
      if (std::bernoulli_distribution(0.02)(random)) {
        target = std::uniform_int_distribution<int>(0, files - 1)(random);
      }
      both.include(includer, target);
    }
  }
}

/// A run over thousands of names (so that a bitmap over all files spans
/// several summary words) in which a few hundred opened files reach hundreds
/// each: the sets become bitmaps merged word by word, some equal (sources
/// with the same includes, headers that reach the same layer), some headers
/// on cycles, directives repeated, files named twice and in shuffled order.
void denseRun(std::mt19937& random, BothGraphs& both) {
  const int leaves = std::uniform_int_distribution<int>(4200, 5000)(random);
  const int headers = std::uniform_int_distribution<int>(60, 120)(random);
  const int sources = std::uniform_int_distribution<int>(60, 120)(random);
  const int header0 = leaves;
  const int source0 = leaves + headers;
  // One catalogue names every leaf first, in shuffled order, so that leaf
  // indexes do not follow the names.
  std::vector<int> order(static_cast<std::size_t>(leaves));
  for (int i = 0; i < leaves; ++i) {
    order[static_cast<std::size_t>(i)] = i;
  }
  std::shuffle(order.begin(), order.end(), random);
  const auto catalogue = both.add(source0 + sources, true);
  for (const int leaf : order) {
    both.include(catalogue, leaf);
  }
  std::vector<int> opened;
  for (int f = header0; f < source0 + sources; ++f) {
    opened.push_back(f);
  }
  std::shuffle(opened.begin(), opened.end(), random);
  opened.insert(opened.end(), opened.begin(), opened.begin() + 10);
  std::uniform_int_distribution<int> anyLeaf(0, leaves - 1);
  std::uniform_int_distribution<int> anyHeader(header0, source0 - 1);
  for (const int file : opened) {
    const auto includer = both.add(file, true);
    std::mt19937 own(static_cast<unsigned>(file % 7 == 0 ? 7 : file));  // every 7th alike
    if (file < source0) {
      const int layer = (file - header0) * 4 / headers;
      const int count = std::uniform_int_distribution<int>(5, 40)(own);
      for (int k = 0; k < count; ++k) {
        both.include(includer, anyLeaf(own));
      }
      // Headers include headers of lower layers, and now and then one of
      // their own layer or above, which closes cycles.
      for (int k = 0; k < 3; ++k) {
        const int target = anyHeader(own);
        const int targetLayer = (target - header0) * 4 / headers;
        if (targetLayer > layer || std::bernoulli_distribution(0.08)(own)) {
          both.include(includer, target);
          both.include(includer, target);  // repeated directive
        }
      }
    } else {
      const int count = std::uniform_int_distribution<int>(2, 12)(own);
      for (int k = 0; k < count; ++k) {
        both.include(includer, anyHeader(own));
      }
      if (std::bernoulli_distribution(0.2)(own)) {
        both.include(includer, anyLeaf(own));
      }
    }
  }
}

TEST(IncludeGraphTest, MatchesTheNaiveMatrixModelOnDenseGraphsOverManyFiles) {
  std::mt19937 random(4096);
  for (int run = 0; run < 2; ++run) {
    BothGraphs both;
    denseRun(random, both);
    ASSERT_EQ(reportOf(both.graph), both.naive.report()) << "run " << run;
  }
}

/// Layers of files, each file including a few of the next layer (and now
/// and then itself), read top layer first or bottom layer first. Read top
/// first, every file is met before the files it includes, so the order stays
/// as met; read bottom first, the exchange pass moves every includer.
void layeredRun(std::mt19937& random, BothGraphs& both, bool topFirst) {
  const int layers = std::uniform_int_distribution<int>(2, 5)(random);
  const int width = std::uniform_int_distribution<int>(1, 100)(random);
  std::vector<int> files;
  for (int layer = 0; layer < layers; ++layer) {
    for (int k = 0; k < width; ++k) {
      files.push_back(layer * width + k);
    }
  }
  if (!topFirst) {
    std::reverse(files.begin(), files.end());
  }
  std::uniform_int_distribution<int> anyInLayer(0, width - 1);
  for (const int file : files) {
    const auto includer = both.add(file, true);
    const int layer = file / width;
    if (layer + 1 < layers) {
      const int count = std::uniform_int_distribution<int>(0, std::min(width, 40))(random);
      for (int k = 0; k < count; ++k) {
        both.include(includer, (layer + 1) * width + anyInLayer(random));
      }
    }
    if (std::bernoulli_distribution(0.05)(random)) {
      both.include(includer, file);
    }
  }
}

TEST(IncludeGraphTest, MatchesTheNaiveMatrixModelOnLayersReadEitherWay) {
  std::mt19937 random(12);
  for (int run = 0; run < 30; ++run) {
    for (const bool topFirst : {true, false}) {
      BothGraphs both;
      layeredRun(random, both, topFirst);
      ASSERT_EQ(reportOf(both.graph), both.naive.report())
          << "run " << run << (topFirst ? " top" : " bottom");
    }
  }
}

TEST(IncludeGraphTest, MatchesTheNaiveMatrixModelOnRandomGraphs) {
  std::mt19937 random(20261222);
  for (int run = 0; run < 400; ++run) {
    BothGraphs both;
    randomRun(random, both);
    ASSERT_EQ(reportOf(both.graph), both.naive.report()) << "run " << run;
  }
}

TEST(IncludeGraphTest, MatchesTheNaiveMatrixModelOnLargerSparseGraphs) {
  std::mt19937 random(7);
  for (int run = 0; run < 3; ++run) {
    BothGraphs both;
    sparseRun(random, both);
    ASSERT_EQ(reportOf(both.graph), both.naive.report()) << "run " << run;
  }
}

TEST(IncludeGraphTest, MatchesTheNaiveMatrixModelOnLayeredAndDenseGraphs) {
  std::mt19937 random(31);
  for (int run = 0; run < 60; ++run) {
    BothGraphs both;
    if (run == 0) {
      denseRun(random, both);
    } else if (run % 2 == 0) {
      layeredRun(random, both, run % 4 == 0);
    } else {
      randomRun(random, both);
    }
    ASSERT_EQ(reportOf(both.graph), both.naive.report()) << "run " << run;
  }
}

/// A chain of `length` files, each including the next, named from the last:
/// a report of length^2 / 2 lines, written to `out`.
void printChain(int length, Output& out) {
  IncludeGraph graph;
  for (int i = length - 1; i >= 0; --i) {
    scanned(graph, "f" + std::to_string(i), {"f" + std::to_string(i + 1)});
  }
  graph.printReport(out);
  out.flush();
}

TEST(IncludeGraphTest, AFailedOutputStopsThePrinting) {
  // What reaches the output before it fails is the report's start; then
  // nothing more is written.
  std::string whole;
  {
    Output out(whole);
    printChain(800, out);
  }
  for (const std::size_t failAfter : {std::size_t{0}, std::size_t{100000}, std::size_t{2000000}}) {
    FakeChannel channel;
    channel.failAfter = failAfter;
    Output out(channel);
    printChain(800, out);
    EXPECT_TRUE(out.failed());
    EXPECT_EQ(channel.written, whole.substr(0, failAfter));
  }
}

}  // namespace
