// The edge record and the lists made from it: which repeats are dropped,
// runs of a file read twice, and the order of includes and includers.
#include "include_edges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <utility>
#include <vector>

namespace {

using incdeps::Adjacency;
using incdeps::EdgeList;
using incdeps::Index;

// Copies the range for v into a vector, so that a list can be compared whole, in its order, and
// printed when a check fails.
std::vector<Index> neighbours(const Adjacency& adjacency, Index v) {
  return {adjacency.begin(v), adjacency.end(v)};
}

// The order of the pairs is part of the input: neighbouring pairs with the same includer stand for
// one reading of that file, and a later return to it stands for a second reading.
EdgeList recorded(std::size_t files, const std::vector<std::pair<Index, Index>>& edges) {
  EdgeList list;
  for (const auto& [from, to] : edges) {
    list.add(from, to, files);
  }
  return list;
}

TEST(IncludeEdgesTest, RepeatOfTheLastEdgeTowardsAFileIsDropped) {
  // 0 names 1 twice (dropped), then 2 includes 1, then 0 is read again and
  // names 1 once more: recorded, since the last includer of 1 was 2.
  const EdgeList list = recorded(3, {{0, 1}, {0, 2}, {0, 1}, {2, 1}, {0, 1}});
  EXPECT_EQ(std::vector<Index>(list.targets().begin(), list.targets().end()),
            (std::vector<Index>{1, 2, 1, 1}));
  // A change of includer opens a new run, so file 0 has two of them. The check is fatal because
  // the lines below index the runs.
  ASSERT_EQ(list.runs().size(), 3U);
  EXPECT_EQ(list.runs()[0].includer, 0);
  EXPECT_EQ(list.runs()[1].includer, 2);
  EXPECT_EQ(list.runs()[2].includer, 0);
  // The dropped repeat takes no place: the first run of 0 holds places 0 and 1, the run of 2 holds
  // place 2, so the last run starts at 3.
  EXPECT_EQ(list.runs()[2].first, 3U);
}

TEST(IncludeEdgesTest, FilesReadOnceUseTheRecordInPlace) {
  const EdgeList list = recorded(4, {{2, 3}, {2, 0}, {0, 1}});
  const Adjacency includes = incdeps::includesOf(4, list);
  // The same pointer means no copy was made: the targets are 3, 0, 1, with 2 owning the first two
  // places and 0 the third. The adjacency reads the list's memory, so the list has to outlive it.
  EXPECT_EQ(includes.base, list.targets().data());
  EXPECT_TRUE(includes.owned.empty());
  EXPECT_EQ(neighbours(includes, 0), (std::vector<Index>{1}));
  EXPECT_EQ(neighbours(includes, 1), (std::vector<Index>{}));
  EXPECT_EQ(neighbours(includes, 2), (std::vector<Index>{3, 0}));
  EXPECT_EQ(neighbours(includes, 3), (std::vector<Index>{}));
}

TEST(IncludeEdgesTest, FileReadTwiceHasItsRunsJoinedInOrder) {
  const EdgeList list = recorded(4, {{0, 3}, {0, 1}, {1, 2}, {0, 2}, {0, 3}});
  const Adjacency includes = incdeps::includesOf(4, list);
  // The runs of 0 are places 0 to 1 and place 3, with the run of 1 between them. No single range
  // of the record covers them, so the lists live in the adjacency's own storage.
  EXPECT_EQ(includes.base, includes.owned.data());
  EXPECT_EQ(neighbours(includes, 0),
            (std::vector<Index>{3, 1, 2}));  // the second 3 repeats the last edge to 3
  EXPECT_EQ(neighbours(includes, 1), (std::vector<Index>{2}));
  EXPECT_EQ(neighbours(includes, 2), (std::vector<Index>{}));
}

// The order is that of recording, not of file numbers: file 0 is named by 3, then 1, then 2.
TEST(IncludeEdgesTest, IncludersComeInTheOrderRecorded) {
  const EdgeList list = recorded(4, {{3, 0}, {1, 0}, {1, 2}, {3, 2}, {2, 0}, {3, 1}});
  const Adjacency includers = incdeps::includersOf(4, list);
  EXPECT_EQ(neighbours(includers, 0), (std::vector<Index>{3, 1, 2}));
  EXPECT_EQ(neighbours(includers, 1), (std::vector<Index>{3}));
  EXPECT_EQ(neighbours(includers, 2), (std::vector<Index>{1, 3}));
  EXPECT_EQ(neighbours(includers, 3), (std::vector<Index>{}));
}

TEST(IncludeEdgesTest, ListsAgreeWithThePlainRecordOnRandomRuns) {
  // Includers read in runs, some of them twice and some never, so that the
  // lists are used in place or copied, and files without neighbours lie
  // between and after those with them.
  struct Case {
    const char* name;
    std::size_t files;
    bool readTwice;
  };
  const Case cases[] = {{"each read once", 40, false},
                        {"some read twice", 40, true},
                        {"one file", 1, true},
                        {"many files", 3000, true}};
  std::mt19937 random(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 20; ++round) {
      std::vector<Index> order(c.files);
      for (std::size_t f = 0; f < c.files; ++f) {
        order[f] = static_cast<Index>(f);
      }
      std::shuffle(order.begin(), order.end(), random);
      // Files cut off here are never read, so their include lists must come out empty, though
      // others may still name them.
      order.resize(std::uniform_int_distribution<std::size_t>(0, c.files)(random));
      if (c.readTwice && !order.empty()) {
        // The repeat may pick the last file in the order, whose second reading then follows
        // straight on its first. With one file the order is either empty or 0, 0.
        order.push_back(order[random() % order.size()]);
      }
      EdgeList list;
      std::vector<std::vector<Index>> includes(c.files);
      std::vector<std::vector<Index>> includers(c.files);
      // No file has the number -1, so the first edge towards each target is always kept.
      std::vector<Index> lastIncluder(c.files, -1);
      for (const Index includer : order) {
        // A count of 0 gives a file that is read but records no edge.
        const int count = std::uniform_int_distribution<int>(0, 6)(random);
        for (int k = 0; k < count; ++k) {
          const auto target = static_cast<Index>(random() % c.files);
          list.add(includer, target, c.files);
          // The plain model of the dropping rule: an edge is dropped when the last includer kept
          // for its target is the same file. If 5 names 7, 8, 7, the second 7 is dropped; had
          // another file named 7 in between, it would stay.
          if (lastIncluder[static_cast<std::size_t>(target)] != includer) {
            lastIncluder[static_cast<std::size_t>(target)] = includer;
            includes[static_cast<std::size_t>(includer)].push_back(target);
            includers[static_cast<std::size_t>(target)].push_back(includer);
          }
        }
      }
      const Adjacency forward = incdeps::includesOf(c.files, list);
      const Adjacency backward = incdeps::includersOf(c.files, list);
      for (std::size_t f = 0; f < c.files; ++f) {
        ASSERT_EQ(neighbours(forward, static_cast<Index>(f)), includes[f]) << "includes of " << f;
        ASSERT_EQ(neighbours(backward, static_cast<Index>(f)), includers[f]) << "includers of " << f;
      }
    }
  }
}

// A file that includes itself still passes; an edge to a lower number fails. In the last case the
// first run of 1 points forward and the backward edge is in its second run, so looking at one run
// per file would not be enough.
TEST(IncludeEdgesTest, IncludesOnlyLaterFiles) {
  struct Case {
    const char* name;
    std::vector<std::pair<Index, Index>> edges;
    bool onlyLater;
  };
  const std::vector<Case> cases = {
      {"no edges", {}, true},
      {"forward only", {{0, 1}, {0, 2}, {1, 2}}, true},
      {"self include", {{1, 1}, {1, 2}}, true},
      {"one backward edge", {{0, 1}, {2, 1}}, false},
      {"backward in a second read", {{1, 2}, {0, 1}, {1, 0}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recorded(3, c.edges).includesOnlyLaterFiles(), c.onlyLater) << c.name;
  }
}

}  // namespace
