// The reach sets against the plain reach matrix on random graphs: what each
// component reaches under a relabelling, what reaches it, and the sets of
// files that nothing includes, gathered only when asked for.
#include "reach_sets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "components.h"
#include "include_edges.h"
#include "small_graphs.h"

namespace {

using incdeps::Index;

std::vector<std::size_t> labelsOf(const incdeps::SetFamily& family, std::uint32_t id) {
  std::vector<std::size_t> labels;
  family.forEachWord(id, [&](std::size_t w, std::uint64_t bits) {
    for (; bits != 0; bits &= bits - 1) {
      labels.push_back(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
    }
  });
  return labels;
}

std::vector<std::size_t> gathered(incdeps::Accumulator& accumulator) {
  std::vector<std::size_t> labels;
  accumulator.visitInOrder([&](std::size_t w, std::uint64_t bits) {
    for (; bits != 0; bits &= bits - 1) {
      labels.push_back(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
    }
  });
  return labels;
}

/// The labels of the files that `file` reaches (or that reach it), ascending.
std::vector<std::size_t> expectedSet(const std::vector<std::vector<bool>>& reach, std::size_t file,
                                     bool towardsIncluders, const std::vector<Index>* label) {
  std::vector<std::size_t> labels;
  for (std::size_t other = 0; other < reach.size(); ++other) {
    if (towardsIncluders ? reach[other][file] : reach[file][other]) {
      labels.push_back(label == nullptr ? other : static_cast<std::size_t>((*label)[other]));
    }
  }
  std::sort(labels.begin(), labels.end());
  return labels;
}

/// Checks the sets of every component, both ways, against the reach matrix.
void expectSetsOf(const SmallGraph& graph, std::mt19937& random) {
  const auto reach = graph.reach();
  const incdeps::EdgeList record = graph.record();
  const incdeps::Adjacency includes = incdeps::includesOf(graph.files, record);
  const incdeps::Adjacency includedBy = incdeps::includersOf(graph.files, record);
  const incdeps::Components components = incdeps::findComponents(includes, graph.files);
  std::vector<Index> label(graph.files);
  for (std::size_t f = 0; f < graph.files; ++f) {
    label[f] = static_cast<Index>(f);
  }
  std::shuffle(label.begin(), label.end(), random);

  incdeps::SetMaker reached(includes, components, false, &label);
  reached.makeAll(nullptr);
  incdeps::SetMaker includers(includedBy, components, true, nullptr);
  includers.makeAll(nullptr);
  for (std::size_t f = 0; f < graph.files; ++f) {
    const auto c = static_cast<std::size_t>(components.of[f]);
    ASSERT_EQ(labelsOf(reached.family(), reached.family().setOf[c]), expectedSet(reach, f, false, &label))
        << "what file " << f << " reaches";
    ASSERT_EQ(labelsOf(includers.family(), includers.family().setOf[c]), expectedSet(reach, f, true, nullptr))
        << "what reaches file " << f;
  }
  // The same towards includers from the edges of groups of files that name
  // the same list, where grouping pays.
  const incdeps::IncluderGroups groups = incdeps::groupIncluders(includes, components);
  if (groups.size.empty()) {
    return;
  }
  const incdeps::Adjacency groupedBy = incdeps::includersOf(graph.files, groups.edges);
  incdeps::SetMaker groupIncluders(groupedBy, components, true, nullptr, &groups.size);
  groupIncluders.makeAll(nullptr);
  for (std::size_t f = 0; f < graph.files; ++f) {
    const auto c = static_cast<std::size_t>(components.of[f]);
    ASSERT_EQ(labelsOf(groupIncluders.family(), groupIncluders.family().setOf[c]),
              expectedSet(reach, f, true, nullptr))
        << "what reaches file " << f << ", by groups";
  }
}

TEST(ReachSetsTest, EveryComponentGetsWhatItReachesAndWhatReachesIt) {
  std::mt19937 random(99);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    // Up to 300 files, so that sets take every form, bitmaps included.
    expectSetsOf(randomGraph(random, round % 4 == 0 ? 300 : 40), random);
  }
}

TEST(ReachSetsTest, FilesNamingTheSameListShareTheRightSets) {
  // Groups of consecutive files with equal lists, which take the set made
  // last; among them lists that name a file of their own group (cycles and
  // self includes) and files named twice, whose lists are two runs.
  std::mt19937 random(77);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    expectSetsOf(sharedListsGraph(random, round % 4 == 0 ? 30 : 6, 12, round % 2 == 0 ? 3 : 10), random);
  }
}

/// Checks, as the report makes them, the sets of the files that nothing
/// includes, gathered when asked for, and the sets of all others.
void expectGatheredSetsOf(const SmallGraph& graph) {
  const auto reach = graph.reach();
  const incdeps::EdgeList record = graph.record();
  const incdeps::Adjacency includes = incdeps::includesOf(graph.files, record);
  const incdeps::Components components = incdeps::findComponents(includes, graph.files);
  // Left for later, as the report does: files that nothing includes.
  std::vector<bool> later(components.count(), false);
  std::vector<bool> included(graph.files, false);
  for (const Index target : record.targets()) {
    included[static_cast<std::size_t>(target)] = true;
  }
  for (std::size_t f = 0; f < graph.files; ++f) {
    later[static_cast<std::size_t>(components.of[f])] = !included[f];
  }
  incdeps::SetMaker reached(includes, components, false, nullptr);
  reached.makeAll(&later);
  for (std::size_t f = 0; f < graph.files; ++f) {
    const auto c = static_cast<std::size_t>(components.of[f]);
    if (later[c]) {
      ASSERT_EQ(gathered(reached.gatherFile(static_cast<Index>(f))), expectedSet(reach, f, false, nullptr))
          << "file " << f;
    } else {
      ASSERT_EQ(labelsOf(reached.family(), reached.family().setOf[c]), expectedSet(reach, f, false, nullptr))
          << "file " << f;
    }
  }
}

TEST(ReachSetsTest, SetsLeftForLaterAreGatheredWhenAsked) {
  std::mt19937 random(5);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    expectGatheredSetsOf(randomGraph(random, round % 4 == 0 ? 300 : 40));
  }
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    expectGatheredSetsOf(sharedListsGraph(random, round % 4 == 0 ? 30 : 6, 12, round % 2 == 0 ? 3 : 10));
  }
}

}  // namespace
