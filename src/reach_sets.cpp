// The reach sets; see reach_sets.h.
//
// What a component C reaches is its own files when it is on a cycle, and
// every neighbour n outside C with all that n's component reaches. The sets
// are made in an order in which every neighbour's set is complete first, so
// one pass over the components makes them all. A neighbour is left out when
// its label is already in the union: the union then holds, besides C's own
// files and the labels of neighbours whose set is empty (which are other
// files), only sets taken from neighbours m taken earlier; one of them holds
// n, so m reaches n and m's set holds all of n's. A neighbour whose set
// equals one taken before adds only its own label. Each gathered union is
// stored by the set family, which keeps equal sets once.
//
// What a file reaches is every file of its list with all that that one
// reaches, and a component reaches what any of its files reaches. So when a
// file of one component has the same list as a file of another, the two
// components have equal sets (and the same holds towards includers). Files
// met one after the other often have the same list (a generated tree names
// the same headers in file after file), so a component whose first file's
// list equals that of the first file of the component made last takes its
// set, for the cost of comparing the lists.
#include "reach_sets.h"

#include <algorithm>
#include <functional>

namespace incdeps {

IncluderGroups groupIncluders(const Adjacency& includes, const Components& components) {
  const std::size_t fileCount = components.of.size();
  auto alone = [&](std::size_t f) {
    const auto c = static_cast<std::size_t>(components.of[f]);
    return components.start[c + 1] - components.start[c] == 1 && !components.onCycle[c];
  };
  auto listOf = [&](std::size_t f) {
    return std::span(includes.begin(static_cast<Index>(f)), includes.end(static_cast<Index>(f)));
  };
  IncluderGroups groups;
  groups.size.assign(fileCount, 0);
  std::size_t first = 0;
  std::size_t edges = 0;
  std::size_t kept = 0;
  for (std::size_t f = 0; f < fileCount; ++f) {
    const std::span<const Index> list = listOf(f);
    edges += list.size();
    const bool joins = f > 0 && !list.empty() && alone(f) && alone(f - 1) &&
                       list.size() == listOf(f - 1).size() &&
                       std::equal(list.begin(), list.end(), listOf(f - 1).begin());
    if (!joins) {
      first = f;
      kept += list.size();
    }
    ++groups.size[first];
  }
  // Grouping pays when it spares most edges; else the includers are made
  // from the edges as recorded.
  if (kept * 2 > edges) {
    groups.size = {};
    return groups;
  }
  for (std::size_t f = 0; f < fileCount; ++f) {
    if (groups.size[f] != 0) {
      const std::span<const Index> list = listOf(f);
      groups.edges.addAll(static_cast<Index>(f), list.data(), list.size(), fileCount);
    }
  }
  return groups;
}

void SetMaker::makeAll(const std::vector<bool>* later) {
  if (gathered_ >= 0) {
    accumulator_.clear();
    gathered_ = -1;
  }
  std::size_t previous = count_;  // the component made last, if any
  for (std::size_t r = 0; r < count_; ++r) {
    const std::size_t c = rank(r);  // rank is its own inverse
    if (later != nullptr && (*later)[c]) {
      continue;
    }
    if (previous < count_ && sameNeighbours(components_.members[components_.start[c]],
                                            components_.members[components_.start[previous]])) {
      family_.setOf[c] = family_.setOf[previous];
      continue;
    }
    gather(c);
    family_.setOf[c] = accumulator_.finish(family_, !towardsIncluders_);
    previous = c;
  }
}

inline bool SetMaker::sameNeighbours(Index a, Index b) const {
  const Index* const first = adjacency_.begin(a);
  const Index* const last = adjacency_.end(a);
  return last - first == adjacency_.end(b) - adjacency_.begin(b) &&
         std::equal(first, last, adjacency_.begin(b));
}

inline void SetMaker::gather(std::size_t c) {
  start();
  for (std::size_t m = components_.start[c]; m < components_.start[c + 1]; ++m) {
    const Index member = components_.members[m];
    if (components_.onCycle[c]) {
      accumulator_.addLabel(labelOf(member));
    }
    addNeighbours(member, c);
  }
  takeSets();
}

Accumulator& SetMaker::gatherFile(Index file) {
  if (gathered_ >= 0) {
    if (sameNeighbours(file, gathered_)) {
      return accumulator_;
    }
    accumulator_.clear();
  }
  start();
  addNeighbours(file, static_cast<std::size_t>(components_.of[static_cast<std::size_t>(file)]));
  takeSets();
  gathered_ = file;
  return accumulator_;
}

inline void SetMaker::start() {
  keyed_.clear();
  sharing_.clear();
  takenInto_.resize(family_.sets.size(), 0);
  groupTakenInto_.resize(family_.sets.size(), 0);
  ++stamp_;
}

inline void SetMaker::addNeighbours(Index member, std::size_t c) {
  const Index* const end = adjacency_.end(member);
  // Two loops, so that the one without groups (every reach set, and most
  // includer sets) is as tight as it can be.
  if (groups_ == nullptr) {
    for (const Index* e = adjacency_.begin(member); e != end; ++e) {
      addNeighbour(*e, c);
    }
    return;
  }
  for (const Index* e = adjacency_.begin(member); e != end; ++e) {
    const auto size = static_cast<std::size_t>((*groups_)[static_cast<std::size_t>(*e)]);
    if (size > 1) {
      addGroup(*e, size);
    } else {
      addNeighbour(*e, c);
    }
  }
}

inline void SetMaker::addNeighbour(Index neighbour, std::size_t c) {
  const auto d = static_cast<std::size_t>(components_.of[static_cast<std::size_t>(neighbour)]);
  if (d == c) {
    return;
  }
  const std::uint32_t id = family_.setOf[d];
  if (id == 0) {
    accumulator_.addLabel(labelOf(neighbour));  // all that it brings
  } else if (takenInto_[id] == stamp_) {
    sharing_.push_back(neighbour);  // its set comes with an earlier neighbour
  } else {
    takenInto_[id] = stamp_;
    keyed_.push_back(std::uint64_t{rank(d)} << 32 | static_cast<std::uint32_t>(neighbour));
  }
}

inline void SetMaker::addGroup(Index first, std::size_t size) {
  const auto from = static_cast<std::size_t>(first);
  accumulator_.addRange(from, from + size);
  for (const std::uint32_t id : setsOfGroup(first, size)) {
    if (groupTakenInto_[id] != stamp_) {
      groupTakenInto_[id] = stamp_;
      keyed_.push_back(kGroupSet | id);
    }
  }
}

std::span<const std::uint32_t> SetMaker::setsOfGroup(Index first, std::size_t size) {
  const auto from = static_cast<std::size_t>(first);
  groupSetsAt_.resize(components_.of.size(), 0);
  if (groupSetsAt_[from] == 0) {
    listedFor_.resize(family_.sets.size(), 0);
    const std::size_t at = groupSetList_.size();
    groupSetList_.push_back(0);
    for (std::size_t f = from; f < from + size; ++f) {
      const std::uint32_t id = family_.setOf[static_cast<std::size_t>(components_.of[f])];
      if (id != 0 && listedFor_[id] != from + 1) {
        listedFor_[id] = from + 1;
        groupSetList_.push_back(id);
        ++groupSetList_[at];
      }
    }
    groupSetsAt_[from] = at + 1;
  }
  const std::size_t at = groupSetsAt_[from] - 1;
  return {groupSetList_.data() + at + 1, groupSetList_[at]};
}

inline void SetMaker::takeSets() {
  // The sets made last are the largest: taking them first means that a
  // neighbour already in the union came with one of them, together with
  // its whole set. (So far the union holds only what such sets brought,
  // files without sets, the component's own files, and the files of groups,
  // whose sets are taken in any case, first, by their keys.)
  std::sort(keyed_.begin(), keyed_.end(), std::greater<>());
  for (const std::uint64_t key : keyed_) {
    const auto low = static_cast<std::uint32_t>(key & 0xffffffffU);
    std::uint32_t id = low;
    if ((key & kGroupSet) != kGroupSet) {
      const auto neighbour = static_cast<Index>(low);
      const std::size_t x = labelOf(neighbour);
      if (accumulator_.contains(x)) {
        continue;
      }
      accumulator_.addLabel(x);
      id = family_.setOf[static_cast<std::size_t>(components_.of[static_cast<std::size_t>(neighbour)])];
    }
    takeSet(id);
  }
  for (const Index neighbour : sharing_) {
    accumulator_.addLabel(labelOf(neighbour));
  }
}

inline void SetMaker::takeSet(std::uint32_t id) {
  const SetFamily::Set& set = family_.sets[id];
  if (set.kind == SetFamily::Kind::kList) {
    for (std::size_t k = 0; k < set.size; ++k) {
      accumulator_.addLabel(set.cells[k]);
    }
  } else if (set.kind == SetFamily::Kind::kWords) {
    family_.forEachWord(id, [&](std::size_t w, std::uint64_t bits) { accumulator_.addWord(w, bits); });
  } else {
    accumulator_.addBitmap(family_.bitmapOf(set));
  }
}

}  // namespace incdeps
