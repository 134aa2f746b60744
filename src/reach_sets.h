// The closure of the include graph over its components: for every
// component, the set of the files it reaches, or of the files that reach it.
// The sets are what a section lists, and what the ordering searches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "components.h"
#include "file_index.h"
#include "include_edges.h"
#include "set_family.h"

namespace incdeps {

/// Files met one after another that each form a component of their own, on
/// no cycle, and name the same list of includes, grouped. Such files reach
/// the same files, so a file's includers need only the first file of each
/// group: the others are the numbers after it, which join a set as a range.
/// A fan of many files naming the same list then costs the includer sets an
/// edge per group instead of one per file.
struct IncluderGroups {
  /// By file: the number of files of the group it starts, 0 for the others.
  /// Empty when grouping would not spare most of the edges; `edges` is then
  /// empty too, and the includers are to be made from all edges.
  std::vector<Index> size;
  /// The edges of the first file of each group.
  EdgeList edges;
};

/// Groups the files of `includes`. Costs a comparison of every file's list
/// with the one before, and a copy of the edges kept.
IncluderGroups groupIncluders(const Adjacency& includes, const Components& components);

/// Makes, for every component, the set of the labels of the files it
/// reaches (with `towardsIncluders` false, along `adjacency` grouped by
/// includer), or of the files that reach it (true, along the edges grouped by
/// included file). `label` gives a file's label; null means the file index
/// itself. A component's set is its neighbours outside it, each with its set,
/// and its own files when it is on a cycle. Sets are made in an order in
/// which every neighbour's set is complete first: ascending components when
/// reaching (a component that reaches another has the larger number),
/// descending for includers. A neighbour's set is taken in entry by entry
/// from a list, else a word (64 labels) at a time, and a set shared by many
/// neighbours once.
///
/// Cost: for every edge, at most the smaller of its target's set and one word
/// per 64 labels, plus sorting each component's neighbours. The sets towards
/// includers hold, in all, no more entries than the report: a file's
/// includers are the sections that list it. The adjacency, the components
/// and the labels must outlive the maker. Towards includers, `groups` (the
/// sizes of IncluderGroups, or null) says which neighbours stand for a group
/// of files, when `adjacency` was made from the groups' edges; it must
/// outlive the maker too, and `label` must be null then.
class SetMaker {
 public:
  SetMaker(const Adjacency& adjacency, const Components& components, bool towardsIncluders,
           const std::vector<Index>* label, const std::vector<Index>* groups = nullptr)
      : adjacency_(adjacency),
        components_(components),
        count_(components.count()),
        towardsIncluders_(towardsIncluders),
        label_(label),
        groups_(groups),
        accumulator_((components.of.size() + 63) / 64) {
    family_.words = (components.of.size() + 63) / 64;
    family_.setOf.assign(components.count(), 0);
  }

  SetMaker(const SetMaker&) = delete;
  SetMaker& operator=(const SetMaker&) = delete;

  /// Makes and keeps the set of every component but those that `later`
  /// marks (nothing may need them: their sets are gathered when wanted).
  void makeAll(const std::vector<bool>* later);

  /// The same for a component whose one file is `file` and which is on no
  /// cycle; needs no more of the components than which file is in which.
  /// The set is gathered in the accumulator, which keeps it until the next
  /// call: a file whose list equals that of the file gathered last finds its
  /// set there already.
  Accumulator& gatherFile(Index file);

  SetFamily& family() { return family_; }

 private:
  // Defined inline in reach_sets.cpp, the one unit that calls them, so that
  // they are inlined into makeAll as they would be in the class.

  /// Gathers the set of component c in the accumulator; the sets of its
  /// neighbours must be made.
  void gather(std::size_t c);
  void start();
  void addNeighbours(Index member, std::size_t c);
  /// Adds `neighbour` of component c, a file of its own.
  void addNeighbour(Index neighbour, std::size_t c);
  /// Adds the files of the group that `first` starts, and notes their sets.
  void addGroup(Index first, std::size_t size);
  /// The distinct non-empty sets of the files of the group that `first`
  /// starts, made once, when first asked for: every file of the group
  /// reaches the file whose set asks, so their sets are complete by then.
  std::span<const std::uint32_t> setsOfGroup(Index first, std::size_t size);
  void takeSets();
  void takeSet(std::uint32_t id);
  /// Whether files a and b have equal neighbour lists, entry by entry.
  [[nodiscard]] bool sameNeighbours(Index a, Index b) const;

  [[nodiscard]] std::size_t rank(std::size_t c) const { return towardsIncluders_ ? count_ - 1 - c : c; }
  [[nodiscard]] std::size_t labelOf(Index f) const {
    return static_cast<std::size_t>(label_ == nullptr ? f : (*label_)[static_cast<std::size_t>(f)]);
  }

  const Adjacency& adjacency_;
  const Components& components_;
  std::size_t count_;  // of components
  bool towardsIncluders_;
  const std::vector<Index>* label_;
  const std::vector<Index>* groups_;
  SetFamily family_;
  Accumulator accumulator_;
  // Neighbours with non-empty sets, keyed by rank and file so that sorting
  // the keys puts them in rank order; and the sets of groups, keyed
  // kGroupSet | set, which no rank reaches.
  std::vector<std::uint64_t> keyed_;
  static constexpr std::uint64_t kGroupSet = std::uint64_t{0xffffffffU} << 32;
  // Neighbours whose set is that of an earlier neighbour: only they
  // themselves are added, after the sets.
  std::vector<Index> sharing_;
  // The gathering (by its stamp) that a set was last taken into.
  std::vector<std::size_t> takenInto_;
  std::size_t stamp_ = 0;
  // The gathering (by its stamp) that a set was last taken into with a
  // group, apart from single neighbours: a neighbour whose file came in with
  // a group has its set taken with the group's.
  std::vector<std::size_t> groupTakenInto_;
  // By file: where the group that it starts has its sets in groupSetList_
  // (a count, then the sets), plus one; 0 until they are asked for.
  std::vector<std::size_t> groupSetsAt_;
  std::vector<std::uint32_t> groupSetList_;
  std::vector<std::size_t> listedFor_;  // by set: the group last listing it, plus one
  // The file whose set gatherFile left in the accumulator, or -1.
  Index gathered_ = -1;
};

}  // namespace incdeps
