// The include graph and its report; see include_graph.h.
//
// The report is defined by a matrix model: `reach` is the transitive closure
// of the recorded edges, the files are ordered by one pass that, for every
// position i and every later position j, exchanges the files at i and j when
// the file at j reaches the file at i, and each opened file's section lists the
// files its row reaches, in final position order. Building that matrix costs
// the square of the number of files in memory and more in time, so the same
// result is computed here from sparse lists and bitmaps:
//
// 1. Strongly connected components (iteratively, no recursion) and, per
//    component, the set of files it reaches. All files of one component
//    reach the same files; a component on a cycle reaches its own files.
//    A set is a list while it is small and a bitmap over all files once the
//    bitmap is no larger than the list. A component's set is the union of
//    its targets' sets: a list is walked entry by entry, a bitmap is merged
//    a word (64 files) at a time, visiting only its non-zero words.
// 2. For every file c, the files that reach c ("includers"): an ascending
//    list, or for a file with many includers bitmaps over all files. Their
//    total size follows the number of entries in the report.
// 3. The exchange pass, simulated on a permutation. At position i the file
//    there is the champion; the pass walks forward, and each later position
//    whose file reaches the champion makes that file the new champion. So each
//    step only needs "the first position after j that holds an includer of c".
//    Positions start out equal to file indexes, so c's includer list, read as
//    positions, covers every such position at the start. It never gains one:
//    an exchange moves each champion to the position of the next champion,
//    which reaches it and hence reaches everything it reaches. A position may
//    lose its includer; it is then found not to hold one, skipped for good
//    and never tested again. Each step of the pass therefore costs one
//    search (binary, or a few bitmap words) plus work paid for once per
//    includer.
// 4. Each section's files put in final position order (marked in a bitmap
//    over the positions, or sorted when they are few). The entry lines are
//    laid out once in position order, so every run of consecutive positions
//    in a section is written as one piece of that text.
//
// Cost: the bytes of the names, plus the entries of the report, plus, for
// every recorded edge, the smaller of its target's set and a word per 64
// files.
#include "include_graph.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "output.h"

IncludeGraph graph;

namespace {

/// A hash of the bytes of a name: eight bytes at a time, multiplied and
/// folded, then mixed so that the low bits depend on all of them.
std::uint64_t hashName(std::string_view name) {
  constexpr std::uint64_t kOdd = 0x9e3779b97f4a7c15;
  const char* bytes = name.data();
  std::size_t left = name.size();
  std::uint64_t hash = (left + 1) * kOdd;
  while (left >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, 8);
    hash = (hash ^ word) * kOdd;
    hash ^= hash >> 29;
    bytes += 8;
    left -= 8;
  }
  std::uint64_t word = 0;
  if (left >= 4) {
    // Two loads that may overlap cover every length from 4 to 7.
    std::uint32_t front = 0;
    std::uint32_t back = 0;
    std::memcpy(&front, bytes, 4);
    std::memcpy(&back, bytes + left - 4, 4);
    word = (std::uint64_t{front} << 32) | back;
  } else if (left > 0) {
    word = (std::uint64_t{static_cast<unsigned char>(bytes[0])} << 16) |
           (std::uint64_t{static_cast<unsigned char>(bytes[left / 2])} << 8) |
           static_cast<unsigned char>(bytes[left - 1]);
  }
  hash = (hash ^ word) * kOdd;
  hash ^= hash >> 32;
  hash *= 0xd6e8feb86659fd93;
  hash ^= hash >> 32;
  return hash;
}

}  // namespace

IncludeGraph::Index IncludeGraph::addFile(std::string_view name, bool opened) {
  if (names_.size() * 2 >= slots_.size()) {
    growIndex();
  }
  const std::uint64_t hash = hashName(name);
  const auto tag = static_cast<std::uint32_t>(hash);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.file < 0) {
      if (names_.size() >= static_cast<std::size_t>(std::numeric_limits<Index>::max())) {
        throw std::length_error("too many files");
      }
      const auto index = static_cast<Index>(names_.size());
      names_.push_back(storeName(name));
      opened_.push_back(opened);
      lastIncluder_.push_back(-1);
      slot = {tag, index};
      return index;
    }
    if (slot.hash == tag && names_[static_cast<std::size_t>(slot.file)] == name) {
      if (opened) {
        opened_[static_cast<std::size_t>(slot.file)] = true;
      }
      return slot.file;
    }
  }
}

void IncludeGraph::growIndex() {
  // The tag holds the low 32 bits of the hash, which place a file in an index
  // of up to 2^32 places: twice the largest number of files.
  const std::size_t size = slots_.empty() ? 64 : slots_.size() * 2;
  std::vector<Slot> grown(size);
  const std::size_t mask = size - 1;
  for (const Slot& slot : slots_) {
    if (slot.file >= 0) {
      std::size_t at = slot.hash & mask;
      while (grown[at].file >= 0) {
        at = (at + 1) & mask;
      }
      grown[at] = slot;
    }
  }
  slots_ = std::move(grown);
}

std::string_view IncludeGraph::storeName(std::string_view name) {
  static constexpr std::size_t kChunkLength = std::size_t{1} << 16;
  if (name.empty()) {
    return {};
  }
  if (name.size() > chunkLeft_) {
    const std::size_t length = std::max(kChunkLength, name.size());
    nameChunks_.emplace_back(new char[length]);
    chunkEnd_ = nameChunks_.back().get() + length;
    chunkLeft_ = length;
  }
  char* const stored = chunkEnd_ - chunkLeft_;
  std::memcpy(stored, name.data(), name.size());
  chunkLeft_ -= name.size();
  return {stored, name.size()};
}

void IncludeGraph::addInclude(Index includer, Index included) {
  Index& last = lastIncluder_[static_cast<std::size_t>(included)];
  if (last == includer) {
    return;
  }
  last = includer;
  edges_.emplace_back(includer, included);
}

namespace {

using Index = IncludeGraph::Index;

/// Compressed adjacency: the neighbours of file v are
/// targets[start[v] .. start[v + 1]).
struct Adjacency {
  std::vector<std::size_t> start;
  std::vector<Index> targets;

  [[nodiscard]] std::size_t begin(Index v) const { return start[static_cast<std::size_t>(v)]; }
  [[nodiscard]] std::size_t end(Index v) const { return start[static_cast<std::size_t>(v) + 1]; }
};

/// The edges grouped by includer, or with `reversed` by the included file.
Adjacency buildAdjacency(std::size_t fileCount, const std::vector<std::pair<Index, Index>>& edges,
                         bool reversed) {
  Adjacency adjacency;
  adjacency.start.assign(fileCount + 1, 0);
  for (const auto& [from, to] : edges) {
    ++adjacency.start[static_cast<std::size_t>(reversed ? to : from)];
  }
  // start[v] becomes the end of v's range; filling backwards moves it to
  // the start, and keeps the edges of each file in the order recorded.
  for (std::size_t v = 1; v <= fileCount; ++v) {
    adjacency.start[v] += adjacency.start[v - 1];
  }
  adjacency.targets.resize(edges.size());
  for (auto edge = edges.rbegin(); edge != edges.rend(); ++edge) {
    const auto [from, to] = reversed ? std::pair(edge->second, edge->first) : *edge;
    adjacency.targets[--adjacency.start[static_cast<std::size_t>(from)]] = to;
  }
  return adjacency;
}

/// Strongly connected components, numbered so that a component that reaches
/// another has the larger number (Tarjan's order of completion).
struct Components {
  std::vector<Index> of;           // file -> component
  std::vector<std::size_t> start;  // component -> first member in `members`
  std::vector<Index> members;      // files grouped by component, ascending
  std::vector<bool> onCycle;       // component reaches itself

  [[nodiscard]] std::size_t count() const { return start.size() - 1; }
};

Components findComponents(const Adjacency& adjacency, std::size_t fileCount) {
  constexpr Index kUnvisited = -1;
  std::vector<Index> order(fileCount, kUnvisited);
  std::vector<Index> low(fileCount, 0);
  std::vector<bool> onStack(fileCount, false);
  std::vector<Index> stack;
  struct Frame {
    Index file;
    std::size_t nextEdge;
  };
  std::vector<Frame> frames;

  Components components;
  components.of.assign(fileCount, 0);
  Index visited = 0;
  Index componentCount = 0;
  auto visit = [&](Index v) {
    const auto vi = static_cast<std::size_t>(v);
    order[vi] = low[vi] = visited++;
    stack.push_back(v);
    onStack[vi] = true;
    frames.push_back({v, adjacency.begin(v)});
  };

  for (Index root = 0; root < static_cast<Index>(fileCount); ++root) {
    if (order[static_cast<std::size_t>(root)] != kUnvisited) {
      continue;
    }
    visit(root);
    while (!frames.empty()) {
      Frame& frame = frames.back();
      const Index v = frame.file;
      const auto vi = static_cast<std::size_t>(v);
      if (frame.nextEdge < adjacency.end(v)) {
        const Index w = adjacency.targets[frame.nextEdge++];
        const auto wi = static_cast<std::size_t>(w);
        if (order[wi] == kUnvisited) {
          visit(w);  // invalidates `frame`
        } else if (onStack[wi]) {
          low[vi] = std::min(low[vi], order[wi]);
        }
        continue;
      }
      frames.pop_back();
      if (low[vi] == order[vi]) {
        Index member = 0;
        do {
          member = stack.back();
          stack.pop_back();
          onStack[static_cast<std::size_t>(member)] = false;
          components.of[static_cast<std::size_t>(member)] = componentCount;
        } while (member != v);
        ++componentCount;
      }
      if (!frames.empty()) {
        const auto parent = static_cast<std::size_t>(frames.back().file);
        low[parent] = std::min(low[parent], low[vi]);
      }
    }
  }

  const auto count = static_cast<std::size_t>(componentCount);
  components.start.assign(count + 1, 0);
  for (const Index c : components.of) {
    ++components.start[static_cast<std::size_t>(c) + 1];
  }
  for (std::size_t c = 0; c < count; ++c) {
    components.start[c + 1] += components.start[c];
  }
  components.members.resize(fileCount);
  std::vector<std::size_t> fill(components.start.begin(), components.start.end() - 1);
  for (Index v = 0; v < static_cast<Index>(fileCount); ++v) {
    components.members[fill[static_cast<std::size_t>(components.of[static_cast<std::size_t>(v)])]++] = v;
  }
  components.onCycle.assign(count, false);
  for (std::size_t c = 0; c < count; ++c) {
    components.onCycle[c] = components.start[c + 1] - components.start[c] > 1;
  }
  for (Index v = 0; v < static_cast<Index>(fileCount); ++v) {
    for (std::size_t e = adjacency.begin(v); e < adjacency.end(v); ++e) {
      if (adjacency.targets[e] == v) {
        components.onCycle[static_cast<std::size_t>(components.of[static_cast<std::size_t>(v)])] = true;
      }
    }
  }
  return components;
}

/// Bitmaps over all file indexes, `words` words each, followed by a summary
/// of (words + 63) / 64 words in which bit w is set exactly when word w is
/// non-zero, so that members are found without walking empty words.
namespace bitmap {

std::size_t summaryWords(std::size_t words) { return (words + 63) / 64; }

/// Calls visit(w, word) for every non-zero word, in ascending order of w.
template <typename Visit>
void forEachWord(const std::uint64_t* bits, std::size_t words, Visit visit) {
  const std::uint64_t* const summary = bits + words;
  const std::size_t count = summaryWords(words);
  for (std::size_t s = 0; s < count; ++s) {
    for (std::uint64_t rest = summary[s]; rest != 0; rest &= rest - 1) {
      const std::size_t w = s * 64 + static_cast<std::size_t>(std::countr_zero(rest));
      visit(w, bits[w]);
    }
  }
}

bool contains(const std::uint64_t* bits, std::size_t x) { return ((bits[x / 64] >> (x % 64)) & 1U) != 0; }

void erase(std::uint64_t* bits, std::size_t words, std::size_t x) {
  std::uint64_t& word = bits[x / 64];
  word &= ~(std::uint64_t{1} << (x % 64));
  if (word == 0) {
    bits[words + x / 4096] &= ~(std::uint64_t{1} << (x / 64 % 64));
  }
}

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

/// The smallest member that is at least `from`, or kNone.
std::size_t next(const std::uint64_t* bits, std::size_t words, std::size_t from) {
  const std::size_t w = from / 64;
  if (w >= words) {
    return kNone;
  }
  if (const std::uint64_t rest = bits[w] & (~std::uint64_t{0} << (from % 64)); rest != 0) {
    return w * 64 + static_cast<std::size_t>(std::countr_zero(rest));
  }
  if (w + 1 >= words) {
    return kNone;
  }
  const std::uint64_t* const summary = bits + words;
  const std::size_t summaryCount = summaryWords(words);
  std::size_t s = (w + 1) / 64;
  std::uint64_t rest = summary[s] & (~std::uint64_t{0} << ((w + 1) % 64));
  while (rest == 0) {
    if (++s == summaryCount) {
      return kNone;
    }
    rest = summary[s];
  }
  const std::size_t found = s * 64 + static_cast<std::size_t>(std::countr_zero(rest));
  return found * 64 + static_cast<std::size_t>(std::countr_zero(bits[found]));
}

}  // namespace bitmap

/// One set of files per component: a list, or once the list would take as
/// much room, a bitmap over all file indexes with its summary. The lists lie
/// in `files` in the order the sets were made (by `rank`).
struct ComponentSets {
  static constexpr std::uint32_t kList = std::numeric_limits<std::uint32_t>::max();

  std::size_t words = 0;
  bool descending = false;         // made from the last component to the first
  std::vector<std::size_t> start;  // by rank: the list's range in `files`
  std::vector<Index> files;
  std::vector<std::uint32_t> bitmapOf;  // component -> its bitmap, or kList
  std::vector<std::unique_ptr<std::uint64_t[]>> bitmaps;

  [[nodiscard]] std::size_t rank(std::size_t c) const { return descending ? bitmapOf.size() - 1 - c : c; }

  [[nodiscard]] const std::uint64_t* bitmap(std::size_t c) const {
    return bitmapOf[c] == kList ? nullptr : bitmaps[bitmapOf[c]].get();
  }

  /// The list of component c; empty when the set is a bitmap.
  [[nodiscard]] std::pair<Index*, Index*> list(std::size_t c) {
    const std::size_t r = rank(c);
    return {files.data() + start[r], files.data() + start[r + 1]};
  }
  [[nodiscard]] std::pair<const Index*, const Index*> list(std::size_t c) const {
    const std::size_t r = rank(c);
    return {files.data() + start[r], files.data() + start[r + 1]};
  }

  /// Calls visit(file) for every member of the set of component c.
  template <typename Visit>
  void forEach(std::size_t c, Visit visit) const {
    if (const std::uint64_t* const bits = bitmap(c)) {
      bitmap::forEachWord(bits, words, [&](std::size_t w, std::uint64_t word) {
        for (; word != 0; word &= word - 1) {
          visit(static_cast<Index>(w * 64 + static_cast<std::size_t>(std::countr_zero(word))));
        }
      });
      return;
    }
    const auto [first, last] = list(c);
    for (const Index* f = first; f != last; ++f) {
      visit(*f);
    }
  }
};

/// For every component, the files it reaches (with `towardsIncluders`
/// false, along `adjacency` grouped by includer) or the files that reach it
/// (true, along the edges grouped by included file). A component's set is
/// its neighbours outside it, each with its own set, and its own files when
/// it is on a cycle. Sets are made in an order in which every neighbour's set
/// is complete first: ascending components when reaching (a component that
/// reaches another has the larger number), descending for includers.
///
/// The union is gathered in an accumulator bitmap over all files with its
/// summary. What a component adds one by one (its own files, its neighbours,
/// the lists of their sets) is also noted in `added`, so that a set that stays
/// a list is read off and cleared entry by entry. A set that takes in a
/// bitmap (each word at once, non-zero words only) becomes a bitmap itself,
/// and is copied and cleared through its summary.
ComponentSets closeSets(const Adjacency& adjacency, const Components& components, bool towardsIncluders) {
  const std::size_t count = components.count();
  const std::size_t fileCount = components.of.size();
  ComponentSets sets;
  sets.words = (fileCount + 63) / 64;
  sets.descending = towardsIncluders;
  const std::size_t summaryWords = bitmap::summaryWords(sets.words);
  const std::size_t bitmapWords = sets.words + summaryWords;
  // From this many entries on, a list of 32-bit entries is no smaller.
  const std::size_t bitmapFrom = 2 * bitmapWords;
  sets.start.assign(count + 1, 0);
  sets.bitmapOf.assign(count, ComponentSets::kList);

  std::vector<std::uint64_t> accumulator(bitmapWords, 0);
  std::uint64_t* const word = accumulator.data();
  std::uint64_t* const summary = word + sets.words;
  std::vector<Index> added;
  std::vector<Index> neighbours;
  auto add = [&](Index f) {
    const auto x = static_cast<std::size_t>(f);
    const std::uint64_t bit = std::uint64_t{1} << (x % 64);
    if ((word[x / 64] & bit) == 0) {
      word[x / 64] |= bit;
      summary[x / 4096] |= std::uint64_t{1} << (x / 64 % 64);
      added.push_back(f);
    }
  };
  auto rankOf = [&](Index f) {
    return sets.rank(static_cast<std::size_t>(components.of[static_cast<std::size_t>(f)]));
  };

  for (std::size_t r = 0; r < count; ++r) {
    const std::size_t c = sets.rank(r);  // rank is its own inverse
    sets.start[r] = sets.files.size();
    added.clear();
    neighbours.clear();
    bool merged = false;  // a bitmap was taken in
    for (std::size_t m = components.start[c]; m < components.start[c + 1]; ++m) {
      const Index member = components.members[m];
      if (components.onCycle[c]) {
        add(member);
      }
      for (std::size_t e = adjacency.begin(member); e < adjacency.end(member); ++e) {
        if (rankOf(adjacency.targets[e]) != r) {
          neighbours.push_back(adjacency.targets[e]);
        }
      }
    }
    // The sets made last are the largest: taking them first means that a
    // neighbour already in the set came with one of them, together with its
    // whole set.
    std::sort(neighbours.begin(), neighbours.end(), [&](Index a, Index b) { return rankOf(a) > rankOf(b); });
    for (const Index neighbour : neighbours) {
      if (bitmap::contains(word, static_cast<std::size_t>(neighbour))) {
        continue;
      }
      const std::size_t d = static_cast<std::size_t>(components.of[static_cast<std::size_t>(neighbour)]);
      add(neighbour);
      if (const std::uint64_t* const bits = sets.bitmap(d)) {
        merged = true;
        bitmap::forEachWord(bits, sets.words,
                            [&](std::size_t w, std::uint64_t bitsOfWord) { word[w] |= bitsOfWord; });
        for (std::size_t s = 0; s < summaryWords; ++s) {
          summary[s] |= bits[sets.words + s];
        }
      } else {
        const auto [first, last] = sets.list(d);
        for (const Index* f = first; f != last; ++f) {
          add(*f);
        }
      }
    }
    if (merged || added.size() >= bitmapFrom) {
      // Value-initialised: all words zero.
      auto bits = std::make_unique<std::uint64_t[]>(bitmapWords);
      bitmap::forEachWord(word, sets.words, [&](std::size_t w, std::uint64_t bitsOfWord) {
        bits[w] = bitsOfWord;
        word[w] = 0;
      });
      std::copy(summary, summary + summaryWords, bits.get() + sets.words);
      std::fill(summary, summary + summaryWords, 0);
      sets.bitmapOf[c] = static_cast<std::uint32_t>(sets.bitmaps.size());
      sets.bitmaps.push_back(std::move(bits));
    } else {
      sets.files.insert(sets.files.end(), added.begin(), added.end());
      // Every bit set is in `added`: whole words and summary words clear.
      for (const Index f : added) {
        const auto x = static_cast<std::size_t>(f);
        word[x / 64] = 0;
        summary[x / 4096] = 0;
      }
    }
  }
  sets.start[count] = sets.files.size();
  return sets;
}

/// What the exchange pass needs to find, for a champion, the first position
/// after a given one that still holds a file that reaches it. All files of a
/// component have the same includers, so everything is kept per component.
///
/// Read as positions, an includer set starts out as every position that
/// holds an includer and can only lose some (see the top of this file).
/// Positions found to have lost theirs are dropped, so each is tested at most
/// once more than it is found. A list is sorted and searched directly and
/// drops entries by skip marks. A bitmap is kept twice: the includers, for a
/// one-bit test, and the positions not yet dropped, searched from a position
/// in a few word steps.
class IncluderSets {
 public:
  static constexpr std::size_t kNone = bitmap::kNone;

  IncluderSets(const Components& components, ComponentSets includers)
      : of_(components.of), includers_(std::move(includers)), skip_(includers_.files.size(), 0) {
    for (std::size_t c = 0; c < components.count(); ++c) {
      const auto [first, last] = includers_.list(c);
      std::sort(first, last);
    }
    const std::size_t bitmapWords = includers_.words + bitmap::summaryWords(includers_.words);
    candidates_.reserve(includers_.bitmaps.size());
    for (const auto& bits : includers_.bitmaps) {
      candidates_.emplace_back(new std::uint64_t[bitmapWords]);
      std::copy(bits.get(), bits.get() + bitmapWords, candidates_.back().get());
    }
  }

  /// The first position after `after` that holds an includer of `champion`
  /// under `fileAt`, or kNone.
  std::size_t firstIncluderAfter(Index champion, Index after, const std::vector<Index>& fileAt) {
    const auto c = static_cast<std::size_t>(of_[static_cast<std::size_t>(champion)]);
    const std::size_t words = includers_.words;
    if (const std::uint32_t set = includers_.bitmapOf[c]; set != ComponentSets::kList) {
      const std::uint64_t* const includers = includers_.bitmaps[set].get();
      std::uint64_t* const candidates = candidates_[set].get();
      for (std::size_t position = bitmap::next(candidates, words, static_cast<std::size_t>(after) + 1);
           position != kNone; position = bitmap::next(candidates, words, position + 1)) {
        const auto file = static_cast<std::size_t>(fileAt[position]);
        if (file == position || bitmap::contains(includers, file)) {
          return position;
        }
        bitmap::erase(candidates, words, position);
      }
      return kNone;
    }
    const auto [first, last] = std::as_const(includers_).list(c);
    const std::size_t end = static_cast<std::size_t>(last - includers_.files.data());
    auto k = static_cast<std::size_t>(std::upper_bound(first, last, after) - includers_.files.data());
    for (k = live(k, end); k < end; k = live(k + 1, end)) {
      const Index position = includers_.files[k];
      const Index file = fileAt[static_cast<std::size_t>(position)];
      if (file == position || contains(first, last, file)) {
        return static_cast<std::size_t>(position);
      }
      skip_[k] = 1;
    }
    return kNone;
  }

 private:
  /// The first entry at or after k that is not skipped. Skip marks are
  /// distances to a later entry and are shortened as they are followed, so
  /// that a run of skipped entries is crossed in few steps.
  std::size_t live(std::size_t k, std::size_t end) {
    while (k < end && skip_[k] != 0) {
      std::size_t next = k + skip_[k];
      if (next < end && skip_[next] != 0) {
        skip_[k] += skip_[next];
        next = k + skip_[k];
      }
      k = next;
    }
    return k;
  }

  /// Whether the ascending range [first, last) holds `value`: a binary
  /// search without data-dependent branches, which mispredict on every step.
  static bool contains(const Index* first, const Index* last, Index value) {
    auto length = static_cast<std::size_t>(last - first);
    if (length == 0) {
      return false;
    }
    while (length > 1) {
      const std::size_t half = length / 2;
      first = first[half] <= value ? first + half : first;
      length -= half;
    }
    return *first == value;
  }

  const std::vector<Index>& of_;
  ComponentSets includers_;
  // Distances stay below the length of one list, which is below the number
  // of files, so 32 bits hold them.
  std::vector<std::uint32_t> skip_;
  std::vector<std::unique_ptr<std::uint64_t[]>> candidates_;  // by bitmap, like includers_.bitmaps
};

/// The exchange pass: returns position -> file.
std::vector<Index> orderFiles(std::size_t fileCount, IncluderSets& includers) {
  std::vector<Index> fileAt(fileCount);
  for (std::size_t p = 0; p < fileCount; ++p) {
    fileAt[p] = static_cast<Index>(p);
  }
  for (std::size_t i = 0; i < fileCount; ++i) {
    auto after = static_cast<Index>(i);
    for (;;) {
      const std::size_t j = includers.firstIncluderAfter(fileAt[i], after, fileAt);
      if (j == IncluderSets::kNone) {
        break;
      }
      std::swap(fileAt[i], fileAt[j]);
      after = static_cast<Index>(j);
    }
  }
  return fileAt;
}

/// Writes the entry lines of sections. Every file's line, "     name;\n", is
/// laid out once in final position order, so a section's files, put in
/// position order, come out as runs of consecutive positions, and each run is
/// one piece of that text. A section's positions are marked in a bitmap over
/// the positions and read back in order, or sorted when they are few.
class SectionPrinter {
 public:
  SectionPrinter(const std::vector<Index>& fileAt, const std::vector<std::string_view>& names)
      : positionOf_(fileAt.size()),
        entryStart_(fileAt.size() + 1),
        marks_((fileAt.size() + 63) / 64, 0),
        blockStart_(marks_.size()) {
    const std::size_t fileCount = fileAt.size();
    std::size_t length = 0;
    for (std::size_t p = 0; p < fileCount; ++p) {
      const auto f = static_cast<std::size_t>(fileAt[p]);
      positionOf_[f] = static_cast<Index>(p);
      entryStart_[p] = length;
      length += kIndent.size() + names[f].size() + kEnd.size();
    }
    entryStart_[fileCount] = length;
    entryText_.reserve(length);
    for (const Index f : fileAt) {
      entryText_.append(kIndent).append(names[static_cast<std::size_t>(f)]).append(kEnd);
    }
    // A block of 64 files with consecutive indexes that also stand at
    // consecutive positions is marked with one shift of its bitmap word.
    for (std::size_t w = 0; w < blockStart_.size(); ++w) {
      const std::size_t first = w * 64;
      const std::size_t last = std::min(first + 64, fileCount);
      const Index start = positionOf_[first];
      bool consecutive = true;
      for (std::size_t f = first + 1; f < last && consecutive; ++f) {
        consecutive = positionOf_[f] == start + static_cast<Index>(f - first);
      }
      blockStart_[w] = consecutive ? start : -1;
    }
  }

  /// Writes the entry lines of the files that component c reaches.
  void printEntries(Output& out, const ComponentSets& reach, std::size_t c) {
    run_ = {0, 0};
    if (const std::uint64_t* const bits = reach.bitmap(c)) {
      bitmap::forEachWord(bits, reach.words, [&](std::size_t w, std::uint64_t word) {
        if (const Index start = blockStart_[w]; start >= 0) {
          markBlock(static_cast<std::size_t>(start), word);
          return;
        }
        for (; word != 0; word &= word - 1) {
          mark(static_cast<std::size_t>(
              positionOf_[w * 64 + static_cast<std::size_t>(std::countr_zero(word))]));
        }
      });
      writeMarked(out);
    } else {
      const auto [first, last] = reach.list(c);
      // Sorting costs about count * log(count) steps, the bitmap n / 64 words.
      if (static_cast<std::size_t>(last - first) * 512 < positionOf_.size()) {
        positions_.clear();
        for (const Index* f = first; f != last; ++f) {
          positions_.push_back(positionOf_[static_cast<std::size_t>(*f)]);
        }
        std::sort(positions_.begin(), positions_.end());
        for (const Index p : positions_) {
          addRun(out, static_cast<std::size_t>(p), static_cast<std::size_t>(p) + 1);
        }
      } else {
        for (const Index* f = first; f != last; ++f) {
          mark(static_cast<std::size_t>(positionOf_[static_cast<std::size_t>(*f)]));
        }
        writeMarked(out);
      }
    }
    writeRun(out);
  }

 private:
  static constexpr std::string_view kIndent = "     ";
  static constexpr std::string_view kEnd = ";\n";

  struct Run {
    std::size_t first;
    std::size_t end;
  };

  void mark(std::size_t position) {
    const std::size_t w = position / 64;
    marks_[w] |= std::uint64_t{1} << (position % 64);
    lowWord_ = std::min(lowWord_, w);
    highWord_ = std::max(highWord_, w + 1);
  }

  /// Marks the positions from `start` on that `word` has bits for.
  void markBlock(std::size_t start, std::uint64_t word) {
    const std::size_t w = start / 64;
    const std::size_t shift = start % 64;
    marks_[w] |= word << shift;
    lowWord_ = std::min(lowWord_, w);
    highWord_ = std::max(highWord_, w + 1);
    if (shift != 0 && (word >> (64 - shift)) != 0) {
      marks_[w + 1] |= word >> (64 - shift);
      highWord_ = std::max(highWord_, w + 2);
    }
  }

  /// Writes the marked positions as runs and clears the marks.
  void writeMarked(Output& out) {
    for (std::size_t w = lowWord_; w < highWord_; ++w) {
      std::uint64_t word = marks_[w];
      marks_[w] = 0;
      while (word != 0) {
        const auto from = static_cast<std::size_t>(std::countr_zero(word));
        const auto length = static_cast<std::size_t>(std::countr_one(word >> from));
        addRun(out, w * 64 + from, w * 64 + from + length);
        word = from + length == 64 ? 0 : word & (~std::uint64_t{0} << (from + length));
      }
    }
    lowWord_ = std::numeric_limits<std::size_t>::max();
    highWord_ = 0;
  }

  /// Adds positions [first, end) to the run being built, or writes that run
  /// and starts a new one.
  void addRun(Output& out, std::size_t first, std::size_t end) {
    if (first == run_.end && run_.first != run_.end) {
      run_.end = end;
      return;
    }
    writeRun(out);
    run_ = {first, end};
  }

  void writeRun(Output& out) {
    if (run_.first != run_.end) {
      const std::size_t from = entryStart_[run_.first];
      out.write(std::string_view(entryText_).substr(from, entryStart_[run_.end] - from));
    }
    run_ = {0, 0};
  }

  std::vector<Index> positionOf_;
  std::vector<std::size_t> entryStart_;  // position -> start of its line in entryText_
  std::string entryText_;
  std::vector<std::uint64_t> marks_;
  // Per block of 64 file indexes: the position of its first file when the
  // block stands at consecutive positions, else -1.
  std::vector<Index> blockStart_;
  std::size_t lowWord_ = std::numeric_limits<std::size_t>::max();
  std::size_t highWord_ = 0;
  std::vector<Index> positions_;
  Run run_{0, 0};
};

}  // namespace

void IncludeGraph::printReport(Output& out) {
  const std::size_t fileCount = names_.size();
  if (fileCount == 0) {
    return;
  }
  Components components;
  ComponentSets reach;
  std::vector<Index> fileAt;
  {
    ComponentSets includers;
    {
      const Adjacency adjacency = buildAdjacency(fileCount, edges_, false);
      components = findComponents(adjacency, fileCount);
      reach = closeSets(adjacency, components, false);
    }
    includers = closeSets(buildAdjacency(fileCount, edges_, true), components, true);
    IncluderSets sets(components, std::move(includers));
    fileAt = orderFiles(fileCount, sets);
  }

  SectionPrinter printer(fileAt, names_);
  for (const Index file : fileAt) {
    const auto f = static_cast<std::size_t>(file);
    if (!opened_[f]) {
      continue;
    }
    if (out.failed()) {
      return;
    }
    out.write("File ");
    out.write(names_[f]);
    out.write(" includes: \n");
    printer.printEntries(out, reach, static_cast<std::size_t>(components.of[f]));
    out.write("\n");
  }
}
