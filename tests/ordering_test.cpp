// The exchange pass worked out from the includer sets against the literal
// pass over the reach matrix, on many random graphs with cycles and on dense
// ones whose includer sets are bitmaps.
#include "ordering.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <utility>
#include <vector>

#include "components.h"
#include "include_edges.h"
#include "reach_sets.h"
#include "small_graphs.h"

namespace {

using incdeps::Index;

/// The order as the report makes it.
std::vector<Index> orderOf(const SmallGraph& graph) {
  const incdeps::EdgeList record = graph.record();
  const incdeps::Components components =
      incdeps::findComponents(incdeps::includesOf(graph.files, record), graph.files);
  const incdeps::Adjacency includedBy = incdeps::includersOf(graph.files, record);
  incdeps::SetMaker includers(includedBy, components, true, nullptr);
  includers.makeAll(nullptr);
  incdeps::IncluderSets sets(components, std::move(includers.family()));
  return incdeps::orderFiles(graph.files, sets);
}

TEST(OrderingTest, EqualsTheLiteralExchangePassOnRandomGraphs) {
  std::mt19937 random(1234);
  for (int round = 0; round < 600; ++round) {
    const SmallGraph graph = randomGraph(random, round < 400 ? 16 : 200);
    ASSERT_EQ(orderOf(graph), graph.literalOrder()) << "round " << round;
  }
}

TEST(OrderingTest, EqualsTheLiteralExchangePassOnDenseGraphs) {
  // Every pair of files has an edge with the chance given, either way, so
  // that nearly every file reaches nearly every other and includer sets
  // cover many words.
  std::mt19937 random(4321);
  for (const double density : {0.02, 0.05, 0.2, 0.5}) {
    for (int round = 0; round < 20; ++round) {
      SmallGraph graph;
      graph.files = std::uniform_int_distribution<std::size_t>(60, 260)(random);
      for (std::size_t a = 0; a < graph.files; ++a) {
        for (std::size_t b = 0; b < graph.files; ++b) {
          if (std::bernoulli_distribution(density * (b < a ? 0.1 : 1.0))(random)) {
            graph.edges.emplace_back(static_cast<Index>(a), static_cast<Index>(b));
          }
        }
      }
      ASSERT_EQ(orderOf(graph), graph.literalOrder()) << "density " << density << ", round " << round;
    }
  }
}

TEST(OrderingTest, SmallCasesByHand) {
  struct Case {
    const char* name;
    std::size_t files;
    std::vector<std::pair<Index, Index>> edges;
    std::vector<Index> fileAt;
  };
  const std::vector<Case> cases = {
      {"nothing to exchange", 3, {{0, 1}, {1, 2}}, {0, 1, 2}},
      {"chain named last first", 3, {{1, 0}, {2, 1}}, {2, 1, 0}},
      {"two-file cycle: the later one first", 2, {{0, 1}, {1, 0}}, {1, 0}},
      // 2 reaches 0 and moves first; 1, which 0 does not reach, stays after.
      {"includer of the first met", 3, {{2, 0}}, {2, 1, 0}},
  };
  for (const Case& c : cases) {
    const SmallGraph graph{c.files, c.edges};
    EXPECT_EQ(orderOf(graph), c.fileAt) << c.name;
    EXPECT_EQ(graph.literalOrder(), c.fileAt) << c.name << " (literal pass)";
  }
}

}  // namespace
