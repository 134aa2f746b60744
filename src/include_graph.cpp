// The include graph and its report; see include_graph.h.
//
// The report is defined by a matrix model: `reach` is the transitive closure
// of the recorded edges, the files are ordered by one pass that, for every
// position i and every later position j, exchanges the files at i and j when
// the file at j reaches the file at i, and each opened file's section lists the
// files its row reaches, in final position order. Building that matrix costs
// the square of the number of files in memory and more in time, so the same
// result is computed here from sparse lists:
//
// 1. Strongly connected components (iteratively, no recursion) and, per
//    component, the list of files it reaches. All files of one component
//    reach the same files; a component on a cycle reaches its own files.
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
//    over the positions, or sorted when they are few), and printed.
#include "include_graph.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "output.h"

IncludeGraph graph;

IncludeGraph::Index IncludeGraph::addFile(std::string_view name, bool opened) {
  if (const auto found = indexByName_.find(name); found != indexByName_.end()) {
    if (opened) {
      opened_[static_cast<std::size_t>(found->second)] = true;
    }
    return found->second;
  }
  if (names_.size() >= static_cast<std::size_t>(std::numeric_limits<Index>::max())) {
    throw std::length_error("too many files");
  }
  const auto index = static_cast<Index>(names_.size());
  const std::string_view stored = storeName(name);
  names_.push_back(stored);
  indexByName_.emplace(stored, index);
  opened_.push_back(opened);
  lastIncluder_.push_back(-1);
  return index;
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

/// Compressed adjacency: the targets of file v are
/// targets[start[v] .. start[v + 1]).
struct Adjacency {
  std::vector<std::size_t> start;
  std::vector<Index> targets;

  [[nodiscard]] std::size_t begin(Index v) const { return start[static_cast<std::size_t>(v)]; }
  [[nodiscard]] std::size_t end(Index v) const { return start[static_cast<std::size_t>(v) + 1]; }
};

Adjacency buildAdjacency(std::size_t fileCount, const std::vector<std::pair<Index, Index>>& edges) {
  Adjacency adjacency;
  adjacency.start.assign(fileCount + 1, 0);
  for (const auto& [from, to] : edges) {
    ++adjacency.start[static_cast<std::size_t>(from) + 1];
  }
  for (std::size_t v = 0; v < fileCount; ++v) {
    adjacency.start[v + 1] += adjacency.start[v];
  }
  adjacency.targets.resize(edges.size());
  std::vector<std::size_t> fill(adjacency.start.begin(), adjacency.start.end() - 1);
  for (const auto& [from, to] : edges) {
    adjacency.targets[fill[static_cast<std::size_t>(from)]++] = to;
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

/// For every component, the files it reaches: files[start[c] .. start[c + 1]).
struct Reach {
  std::vector<std::size_t> start;
  std::vector<Index> files;

  [[nodiscard]] std::size_t begin(std::size_t c) const { return start[c]; }
  [[nodiscard]] std::size_t end(std::size_t c) const { return start[c + 1]; }
};

Reach computeReach(const Adjacency& adjacency, const Components& components) {
  const std::size_t count = components.count();
  const std::size_t fileCount = components.of.size();
  Reach reach;
  reach.start.assign(count + 1, 0);
  // stamp[f] == c + 1 while f is already in the list of component c.
  std::vector<std::size_t> stamp(fileCount, 0);
  std::vector<Index> targets;
  auto componentOf = [&](Index f) {
    return static_cast<std::size_t>(components.of[static_cast<std::size_t>(f)]);
  };

  // Components that reach others complete later, so every list a component
  // needs is complete when its turn comes.
  for (std::size_t c = 0; c < count; ++c) {
    reach.start[c] = reach.files.size();
    auto add = [&](Index f) {
      std::size_t& mark = stamp[static_cast<std::size_t>(f)];
      if (mark != c + 1) {
        mark = c + 1;
        reach.files.push_back(f);
      }
    };
    targets.clear();
    for (std::size_t m = components.start[c]; m < components.start[c + 1]; ++m) {
      const Index member = components.members[m];
      if (components.onCycle[c]) {
        add(member);
      }
      for (std::size_t e = adjacency.begin(member); e < adjacency.end(member); ++e) {
        if (componentOf(adjacency.targets[e]) != c) {
          targets.push_back(adjacency.targets[e]);
        }
      }
    }
    // Taking the highest components first means that a target already in the
    // list was reached through one of them, together with all that it reaches.
    std::sort(targets.begin(), targets.end(),
              [&](Index a, Index b) { return componentOf(a) > componentOf(b); });
    for (const Index target : targets) {
      if (stamp[static_cast<std::size_t>(target)] == c + 1) {
        continue;
      }
      const std::size_t d = componentOf(target);
      add(target);
      for (std::size_t k = reach.begin(d); k < reach.end(d); ++k) {
        add(reach.files[k]);
      }
    }
  }
  reach.start[count] = reach.files.size();
  return reach;
}

/// Sets of file indexes, each a bitmap over all files, kept in one pool.
/// One summary bit per bitmap word tells whether the word is empty, so that
/// the next member after a position is found without walking empty words.
class FileSets {
 public:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  explicit FileSets(std::size_t universe)
      : universe_(universe), words_((universe + 63) / 64), summaryWords_((words_ + 63) / 64) {}

  /// Adds an empty set and returns its number.
  std::size_t add() {
    pool_.resize(pool_.size() + words_ + summaryWords_, 0);
    return count_++;
  }

  /// Adds x to the set. The summaries are brought up to date by
  /// `summarize`, once, after the last insert: inserting touches one word.
  void insert(std::size_t set, std::size_t x) { bits(set)[x / 64] |= std::uint64_t{1} << (x % 64); }

  void summarize() {
    for (std::size_t set = 0; set < count_; ++set) {
      const std::uint64_t* const word = bits(set);
      std::uint64_t* const nonEmpty = summary(set);
      for (std::size_t w = 0; w < words_; ++w) {
        if (word[w] != 0) {
          nonEmpty[w / 64] |= std::uint64_t{1} << (w % 64);
        }
      }
    }
  }

  void erase(std::size_t set, std::size_t x) {
    std::uint64_t& word = bits(set)[x / 64];
    word &= ~(std::uint64_t{1} << (x % 64));
    if (word == 0) {
      summary(set)[x / 4096] &= ~(std::uint64_t{1} << (x / 64 % 64));
    }
  }

  [[nodiscard]] bool contains(std::size_t set, std::size_t x) const {
    return ((bits(set)[x / 64] >> (x % 64)) & 1U) != 0;
  }

  /// The smallest member that is at least `from`, or kNone.
  [[nodiscard]] std::size_t next(std::size_t set, std::size_t from) const {
    if (from >= universe_) {
      return kNone;
    }
    const std::uint64_t* const word = bits(set);
    const std::size_t w = from / 64;
    if (const std::uint64_t rest = word[w] & (~std::uint64_t{0} << (from % 64)); rest != 0) {
      return w * 64 + static_cast<std::size_t>(std::countr_zero(rest));
    }
    if (w + 1 >= words_) {
      return kNone;
    }
    const std::uint64_t* const nonEmpty = summary(set);
    std::size_t s = (w + 1) / 64;
    std::uint64_t rest = nonEmpty[s] & (~std::uint64_t{0} << ((w + 1) % 64));
    while (rest == 0) {
      if (++s == summaryWords_) {
        return kNone;
      }
      rest = nonEmpty[s];
    }
    const std::size_t found = s * 64 + static_cast<std::size_t>(std::countr_zero(rest));
    return found * 64 + static_cast<std::size_t>(std::countr_zero(word[found]));
  }

 private:
  std::uint64_t* bits(std::size_t set) { return pool_.data() + set * (words_ + summaryWords_); }
  [[nodiscard]] const std::uint64_t* bits(std::size_t set) const {
    return pool_.data() + set * (words_ + summaryWords_);
  }
  std::uint64_t* summary(std::size_t set) { return bits(set) + words_; }
  [[nodiscard]] const std::uint64_t* summary(std::size_t set) const { return bits(set) + words_; }

  std::size_t universe_;
  std::size_t words_;
  std::size_t summaryWords_;
  std::size_t count_ = 0;
  std::vector<std::uint64_t> pool_;
};

/// For every file c, the ascending indexes of the files that reach it, and
/// what the exchange pass needs to find among them the first position after
/// a given one that still holds an includer of c.
///
/// Read as positions, a list starts out as every position that holds an
/// includer and can only lose some (see the top of this file). Positions found
/// to have lost theirs are dropped, so each is tested at most once more than
/// it is found. A short list is searched directly and drops entries by skip
/// marks. A long list (one whose bitmap over all files would be smaller than
/// it) gets two bitmaps instead: its includers, for a one-bit test, and the
/// positions not yet dropped, searched from a position in a few word steps.
class IncluderLists {
 public:
  static constexpr std::size_t kNone = FileSets::kNone;

  IncluderLists(const Components& components, const Reach& reach)
      : includers_(components.of.size()), candidates_(components.of.size()) {
    const std::size_t fileCount = components.of.size();
    std::vector<std::size_t> count(fileCount, 0);
    for (std::size_t c = 0; c < components.count(); ++c) {
      const std::size_t size = components.start[c + 1] - components.start[c];
      for (std::size_t k = reach.begin(c); k < reach.end(c); ++k) {
        count[static_cast<std::size_t>(reach.files[k])] += size;
      }
    }
    // Two bitmaps of n bits are no larger than a list of n / 16 entries of 32 bits.
    const std::size_t longList = std::max<std::size_t>(fileCount / 16, 64);
    bitmapOf_.assign(fileCount, kNone);
    start_.assign(fileCount + 1, 0);
    for (std::size_t f = 0; f < fileCount; ++f) {
      if (count[f] >= longList) {
        bitmapOf_[f] = includers_.add();
        count[f] = 0;
      }
      start_[f + 1] = start_[f] + count[f];
    }
    entries_.resize(start_[fileCount]);
    skip_.assign(start_[fileCount], 0);
    // Filled includer by includer, so that every list and bitmap grows at
    // one place at a time and the writes stay in the cache.
    std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t x = 0; x < fileCount; ++x) {
      const auto c = static_cast<std::size_t>(components.of[x]);
      for (std::size_t k = reach.begin(c); k < reach.end(c); ++k) {
        const auto y = static_cast<std::size_t>(reach.files[k]);
        if (bitmapOf_[y] != kNone) {
          includers_.insert(bitmapOf_[y], x);
        } else {
          entries_[fill[y]++] = static_cast<Index>(x);
        }
      }
    }
    includers_.summarize();
    candidates_ = includers_;
  }

  /// The ascending includers of file c, when they are kept as a list.
  [[nodiscard]] std::pair<const Index*, const Index*> of(Index c) const {
    const auto ci = static_cast<std::size_t>(c);
    return {entries_.data() + start_[ci], entries_.data() + start_[ci + 1]};
  }

  /// The first position after `after` that holds an includer of `champion`
  /// under `fileAt`, or kNone.
  std::size_t firstIncluderAfter(Index champion, Index after, const std::vector<Index>& fileAt) {
    const auto c = static_cast<std::size_t>(champion);
    if (const std::size_t set = bitmapOf_[c]; set != kNone) {
      for (std::size_t position = candidates_.next(set, static_cast<std::size_t>(after) + 1);
           position != kNone; position = candidates_.next(set, position + 1)) {
        const auto file = static_cast<std::size_t>(fileAt[position]);
        if (file == position || includers_.contains(set, file)) {
          return position;
        }
        candidates_.erase(set, position);
      }
      return kNone;
    }
    const auto [first, last] = of(champion);
    const std::size_t end = start_[c + 1];
    auto k = static_cast<std::size_t>(std::upper_bound(first, last, after) - entries_.data());
    for (k = live(k, end); k < end; k = live(k + 1, end)) {
      const Index position = entries_[k];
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

  std::vector<std::size_t> start_;
  std::vector<Index> entries_;
  // Distances stay below the length of one list, which is below the number
  // of files, so 32 bits hold them.
  std::vector<std::uint32_t> skip_;
  std::vector<std::size_t> bitmapOf_;  // file -> its sets in the two pools, or kNone
  FileSets includers_;
  FileSets candidates_;
};

/// The exchange pass: returns position -> file.
std::vector<Index> orderFiles(std::size_t fileCount, IncluderLists& includers) {
  std::vector<Index> fileAt(fileCount);
  for (std::size_t p = 0; p < fileCount; ++p) {
    fileAt[p] = static_cast<Index>(p);
  }
  for (std::size_t i = 0; i < fileCount; ++i) {
    auto after = static_cast<Index>(i);
    for (;;) {
      const std::size_t j = includers.firstIncluderAfter(fileAt[i], after, fileAt);
      if (j == IncluderLists::kNone) {
        break;
      }
      std::swap(fileAt[i], fileAt[j]);
      after = static_cast<Index>(j);
    }
  }
  return fileAt;
}

/// Puts the files of one section in final position order. A long list is
/// marked in a bitmap over the positions and read back in order; a short
/// one is sorted.
class SectionOrder {
 public:
  explicit SectionOrder(const std::vector<Index>& fileAt)
      : fileAt_(fileAt), positionOf_(fileAt.size()), marks_((fileAt.size() + 63) / 64, 0) {
    for (std::size_t p = 0; p < fileAt.size(); ++p) {
      positionOf_[static_cast<std::size_t>(fileAt[p])] = static_cast<Index>(p);
    }
  }

  /// `files` rearranged in final position order.
  const std::vector<Index>& arrange(const Index* first, const Index* last) {
    positions_.clear();
    const auto count = static_cast<std::size_t>(last - first);
    // Sorting costs about count * log(count) steps, the bitmap n / 64 words.
    if (count * 512 < fileAt_.size()) {
      for (const Index* f = first; f != last; ++f) {
        positions_.push_back(positionOf_[static_cast<std::size_t>(*f)]);
      }
      std::sort(positions_.begin(), positions_.end());
      for (Index& p : positions_) {
        p = fileAt_[static_cast<std::size_t>(p)];
      }
      return positions_;
    }
    for (const Index* f = first; f != last; ++f) {
      const auto p = static_cast<std::size_t>(positionOf_[static_cast<std::size_t>(*f)]);
      marks_[p / 64] |= std::uint64_t{1} << (p % 64);
    }
    for (std::size_t w = 0; w < marks_.size(); ++w) {
      for (std::uint64_t word = marks_[w]; word != 0; word &= word - 1) {
        positions_.push_back(fileAt_[w * 64 + static_cast<std::size_t>(std::countr_zero(word))]);
      }
      marks_[w] = 0;
    }
    return positions_;
  }

 private:
  const std::vector<Index>& fileAt_;
  std::vector<Index> positionOf_;
  std::vector<std::uint64_t> marks_;
  std::vector<Index> positions_;
};

}  // namespace

void IncludeGraph::printReport(Output& out) {
  const std::size_t fileCount = names_.size();
  if (fileCount == 0) {
    return;
  }
  Components components;
  Reach reach;
  {
    const Adjacency adjacency = buildAdjacency(fileCount, edges_);
    components = findComponents(adjacency, fileCount);
    reach = computeReach(adjacency, components);
  }
  std::vector<Index> fileAt;
  {
    IncluderLists includers(components, reach);
    fileAt = orderFiles(fileCount, includers);
  }

  // One entry line per file, built once: "     name;\n".
  std::string entryText;
  std::vector<std::size_t> entryStart(fileCount + 1, 0);
  for (std::size_t f = 0; f < fileCount; ++f) {
    entryStart[f] = entryText.size();
    entryText.append("     ").append(names_[f]).append(";\n");
  }
  entryStart[fileCount] = entryText.size();
  const std::string_view entries = entryText;

  SectionOrder order(fileAt);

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
    const auto c = static_cast<std::size_t>(components.of[f]);
    const Index* const listed = reach.files.data();
    for (const Index included : order.arrange(listed + reach.begin(c), listed + reach.end(c))) {
      const auto y = static_cast<std::size_t>(included);
      out.write(entries.substr(entryStart[y], entryStart[y + 1] - entryStart[y]));
    }
    out.write("\n");
  }
}
