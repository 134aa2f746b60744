// Strongly connected components against the plain reach matrix on many
// random small graphs, and on a chain too deep for a recursive search.
#include "components.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "include_edges.h"
#include "small_graphs.h"

namespace {

using incdeps::Index;

/// Checks everything a caller of findComponents may rely on.
void expectComponentsOf(const SmallGraph& graph) {
  const incdeps::EdgeList record = graph.record();
  const incdeps::Components components =
      incdeps::findComponents(incdeps::includesOf(graph.files, record), graph.files);
  const auto reach = graph.reach();
  const std::size_t n = graph.files;
  // These three checks stop the function on failure, because the loops below index `of`, `onCycle`
  // and `start` by these sizes.
  ASSERT_EQ(components.of.size(), n);
  ASSERT_EQ(components.start.back(), n);
  ASSERT_EQ(components.onCycle.size(), components.count());
  for (std::size_t a = 0; a < n; ++a) {
    const auto ca = static_cast<std::size_t>(components.of[a]);
    ASSERT_LT(ca, components.count());
    // A component of one file is on a cycle only when that file includes itself: with edges 0->0
    // and 0->1, file 0 is and file 1 is not.
    EXPECT_EQ(components.onCycle[ca], reach[a][a]) << "file " << a;
    for (std::size_t b = 0; b < n; ++b) {
      const auto cb = static_cast<std::size_t>(components.of[b]);
      EXPECT_EQ(ca == cb, a == b || (reach[a][b] && reach[b][a])) << a << " and " << b;
      // Components are numbered with included files first. For edges 0->1, 1->0 and 1->2, file 2
      // is component 0 and files 0 and 1 share component 1.
      if (reach[a][b] && ca != cb) {
        EXPECT_GT(ca, cb) << a << " reaches " << b;
      }
    }
  }
  for (std::size_t c = 0; c < components.count(); ++c) {
    ASSERT_LT(components.start[c], components.start[c + 1]) << "component " << c << " is empty";
    for (std::size_t m = components.start[c]; m < components.start[c + 1]; ++m) {
      const Index member = components.members[m];
      EXPECT_EQ(static_cast<std::size_t>(components.of[static_cast<std::size_t>(member)]), c);
      // Strictly ascending members also rule out a file listed twice in one component; the check
      // against `of` rules out its being listed in two.
      if (m > components.start[c]) {
        EXPECT_LT(components.members[m - 1], member) << "members of " << c << " not ascending";
      }
    }
  }
}

TEST(ComponentsTest, AgreeWithTheReachMatrixOnRandomGraphs) {
  // The fixed seed repeats the engine's sequence on every run, so the round number in the trace is
  // enough to find a failing graph again.
  std::mt19937 random(20240611);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    expectComponentsOf(randomGraph(random, round < 300 ? 12 : 60));
    // A failed ASSERT leaves only the helper, so the test itself has to stop here.
    if (testing::Test::HasFailure()) {
      return;
    }
  }
}

TEST(ComponentsTest, SmallCasesByHand) {
  struct Case {
    const char* name;
    std::size_t files;
    std::vector<std::pair<Index, Index>> edges;
  };
  const std::vector<Case> cases = {
      {"one file, no edges", 1, {}},
      {"self include", 2, {{0, 0}, {0, 1}}},
      {"two-file cycle and a tail", 3, {{0, 1}, {1, 0}, {1, 2}}},
      {"cycle closed by a second read", 3, {{0, 1}, {1, 2}, {2, 0}, {0, 1}}},
      {"backward chain", 4, {{3, 2}, {2, 1}, {1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectComponentsOf({c.files, c.edges});
  }
}

TEST(ComponentsTest, DeepChainNeedsNoRecursion) {
  // Each file includes the one after it: the search goes 300,000 files deep.
  SmallGraph chain;
  chain.files = 300000;
  for (std::size_t f = 0; f + 1 < chain.files; ++f) {
    chain.edges.emplace_back(static_cast<Index>(f), static_cast<Index>(f + 1));
  }
  // The helper above is not used here: it visits every pair of files, which would be 90 billion
  // for this chain.
  const incdeps::EdgeList record = chain.record();
  const incdeps::Components components =
      incdeps::findComponents(incdeps::includesOf(chain.files, record), chain.files);
  // Without a cycle each file is its own component, numbered from the chain's end: file 299,999
  // gets 0 and file 0 gets 299,999.
  ASSERT_EQ(components.count(), chain.files);
  // The last file is completed first.
  EXPECT_EQ(components.of.back(), 0);
  EXPECT_EQ(components.of.front(), static_cast<Index>(chain.files - 1));
}

}  // namespace
