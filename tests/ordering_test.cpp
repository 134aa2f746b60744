// The exchange pass worked out from the includer sets against the literal
// pass over the reach matrix, on many random graphs with cycles, on dense
// ones whose includer sets are bitmaps, and on chains named from their last
// file, where files move across long runs of consecutive positions.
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

/// The order as the report makes it, with the includers of groups of files
/// that name the same list where that pays.
std::vector<Index> orderOf(const SmallGraph& graph) {
  const incdeps::EdgeList record = graph.record();
  const incdeps::Adjacency includes = incdeps::includesOf(graph.files, record);
  const incdeps::Components components = incdeps::findComponents(includes, graph.files);
  const incdeps::IncluderGroups groups = incdeps::groupIncluders(includes, components);
  const bool grouped = !groups.size.empty();
  const incdeps::Adjacency includedBy = incdeps::includersOf(graph.files, grouped ? groups.edges : record);
  incdeps::SetMaker includers(includedBy, components, true, nullptr, grouped ? &groups.size : nullptr);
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

TEST(OrderingTest, EqualsTheLiteralExchangePassOnGroupsNamingTheSameList) {
  std::mt19937 random(8642);
  for (int round = 0; round < 200; ++round) {
    const SmallGraph graph = sharedListsGraph(random, round % 4 == 0 ? 30 : 6, 12, round % 2 == 0 ? 3 : 10);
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

/// Chains named from their last file, so that files move across long runs
/// of consecutive positions, in shapes that break those runs: `files` files,
/// of which those that `inChain` picks form one chain, each including the one
/// picked before it; `extra` random edges on top (which may close cycles).
SmallGraph chainNamedLastFirst(std::mt19937& random, std::size_t files, double inChain, std::size_t extra) {
  SmallGraph graph;
  graph.files = files;
  std::bernoulli_distribution picked(inChain);
  std::size_t previous = files;
  for (std::size_t f = 0; f < files; ++f) {
    if (picked(random)) {
      if (previous != files) {
        graph.edges.emplace_back(static_cast<Index>(f), static_cast<Index>(previous));
      }
      previous = f;
    }
  }
  std::uniform_int_distribution<std::size_t> anyFile(0, files - 1);
  for (std::size_t k = 0; k < extra; ++k) {
    graph.edges.emplace_back(static_cast<Index>(anyFile(random)), static_cast<Index>(anyFile(random)));
  }
  return graph;
}

TEST(OrderingTest, EqualsTheLiteralExchangePassOnChainsNamedLastFirst) {
  struct Shape {
    const char* name;
    double inChain;     // share of the files in the chain
    std::size_t extra;  // random edges besides
  };
  const std::vector<Shape> shapes = {
      {"the whole chain", 1.0, 0},
      {"the chain and a few edges, some closing cycles", 1.0, 4},
      {"the chain and many edges", 1.0, 60},
      {"the chain between unrelated files", 0.7, 0},
      {"the chain between unrelated files, with edges", 0.5, 10},
      {"a sparse chain", 0.2, 2},
  };
  std::mt19937 random(2718);
  for (const Shape& shape : shapes) {
    for (int round = 0; round < 40; ++round) {
      // From a few files to enough for the includer sets to be bitmaps.
      const std::size_t files = std::uniform_int_distribution<std::size_t>(1, round < 20 ? 40 : 400)(random);
      const SmallGraph graph = chainNamedLastFirst(random, files, shape.inChain, shape.extra);
      ASSERT_EQ(orderOf(graph), graph.literalOrder()) << shape.name << ", round " << round;
    }
  }
}

TEST(OrderingTest, EqualsTheLiteralExchangePassOnChainsInPieces) {
  // Pieces of chains named from their last file, one after another, each
  // piece's first file including the last of a random earlier piece (or
  // of none), and at times a piece's last file including its first (a
  // cycle): runs of exchanges end where pieces meet and start again.
  std::mt19937 random(3141);
  for (int round = 0; round < 60; ++round) {
    SmallGraph graph;
    std::vector<std::pair<std::size_t, std::size_t>> pieces;  // first and last file
    const std::size_t target = std::uniform_int_distribution<std::size_t>(1, 400)(random);
    while (graph.files < target) {
      const std::size_t length = std::uniform_int_distribution<std::size_t>(1, 80)(random);
      const std::size_t first = graph.files;
      for (std::size_t f = first + 1; f < first + length; ++f) {
        graph.edges.emplace_back(static_cast<Index>(f), static_cast<Index>(f - 1));
      }
      if (!pieces.empty() && std::bernoulli_distribution(0.6)(random)) {
        const auto& earlier =
            pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        graph.edges.emplace_back(static_cast<Index>(first), static_cast<Index>(earlier.second));
      }
      if (length > 1 && std::bernoulli_distribution(0.2)(random)) {
        graph.edges.emplace_back(static_cast<Index>(first), static_cast<Index>(first + length - 1));
      }
      pieces.emplace_back(first, first + length - 1);
      graph.files += length;
    }
    ASSERT_EQ(orderOf(graph), graph.literalOrder()) << "round " << round;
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
      {"longer chain named last first", 5, {{1, 0}, {2, 1}, {3, 2}, {4, 3}}, {4, 3, 2, 1, 0}},
      // 0 moves past 1 and 2 in a row; 3 reaches only 0, and waits for it.
      {"a run of exchanges that ends early", 4, {{1, 0}, {2, 1}, {3, 0}}, {2, 1, 3, 0}},
      {"two chains interleaved", 4, {{2, 0}, {3, 1}}, {2, 3, 0, 1}},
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
