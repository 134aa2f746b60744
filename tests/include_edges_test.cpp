// The edge record and the lists made from it: which repeats are dropped,
// runs of a file read twice, and the order of includes and includers.
#include "include_edges.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace {

using incdeps::Adjacency;
using incdeps::EdgeList;
using incdeps::Index;

std::vector<Index> neighbours(const Adjacency& adjacency, Index v) {
  return {adjacency.begin(v), adjacency.end(v)};
}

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
  ASSERT_EQ(list.runs().size(), 3U);
  EXPECT_EQ(list.runs()[0].includer, 0);
  EXPECT_EQ(list.runs()[1].includer, 2);
  EXPECT_EQ(list.runs()[2].includer, 0);
  EXPECT_EQ(list.runs()[2].first, 3U);
}

TEST(IncludeEdgesTest, FilesReadOnceUseTheRecordInPlace) {
  const EdgeList list = recorded(4, {{2, 3}, {2, 0}, {0, 1}});
  const Adjacency includes = incdeps::includesOf(4, list);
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
  EXPECT_EQ(includes.base, includes.owned.data());
  EXPECT_EQ(neighbours(includes, 0),
            (std::vector<Index>{3, 1, 2}));  // the second 3 repeats the last edge to 3
  EXPECT_EQ(neighbours(includes, 1), (std::vector<Index>{2}));
  EXPECT_EQ(neighbours(includes, 2), (std::vector<Index>{}));
}

TEST(IncludeEdgesTest, IncludersComeInTheOrderRecorded) {
  const EdgeList list = recorded(4, {{3, 0}, {1, 0}, {1, 2}, {3, 2}, {2, 0}, {3, 1}});
  const Adjacency includers = incdeps::includersOf(4, list);
  EXPECT_EQ(neighbours(includers, 0), (std::vector<Index>{3, 1, 2}));
  EXPECT_EQ(neighbours(includers, 1), (std::vector<Index>{3}));
  EXPECT_EQ(neighbours(includers, 2), (std::vector<Index>{1, 3}));
  EXPECT_EQ(neighbours(includers, 3), (std::vector<Index>{}));
}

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
