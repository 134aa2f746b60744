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
  ++stamp_;
}

inline void SetMaker::addNeighbours(Index member, std::size_t c) {
  for (const Index* e = adjacency_.begin(member); e != adjacency_.end(member); ++e) {
    const Index neighbour = *e;
    const auto d = static_cast<std::size_t>(components_.of[static_cast<std::size_t>(neighbour)]);
    if (d == c) {
      continue;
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
}

inline void SetMaker::takeSets() {
  // The sets made last are the largest: taking them first means that a
  // neighbour already in the union came with one of them, together with
  // its whole set. (So far the union holds only what such sets brought,
  // files without sets, and the component's own files.)
  std::sort(keyed_.begin(), keyed_.end(), std::greater<>());
  for (const std::uint64_t key : keyed_) {
    const auto neighbour = static_cast<Index>(key & 0xffffffffU);
    const std::size_t x = labelOf(neighbour);
    if (accumulator_.contains(x)) {
      continue;
    }
    accumulator_.addLabel(x);
    const std::uint32_t id =
        family_.setOf[static_cast<std::size_t>(components_.of[static_cast<std::size_t>(neighbour)])];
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
  for (const Index neighbour : sharing_) {
    accumulator_.addLabel(labelOf(neighbour));
  }
}

}  // namespace incdeps
