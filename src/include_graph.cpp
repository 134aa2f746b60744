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
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "bitmap.h"
#include "components.h"
#include "include_edges.h"
#include "reach_sets.h"
#include "set_family.h"
#include "name_hash.h"
#include "name_table.h"
#include "output.h"

IncludeGraph graph;

using incdeps::hashName;

IncludeGraph::Index IncludeGraph::addFile(std::string_view name, bool opened) {
  return addFile(name, hashName(name), opened);
}

void IncludeGraph::addIncludes(Index includer, const std::string_view* names, std::size_t count) {
  std::uint64_t hashes[kIncludesAtOnce];
  while (count > 0) {
    const std::size_t now = std::min(count, kIncludesAtOnce);
    names_.prefetch(names, now, hashes);
    for (std::size_t k = 0; k < now; ++k) {
      addInclude(includer, addFile(names[k], hashes[k], false));
    }
    names += now;
    count -= now;
  }
}

IncludeGraph::Index IncludeGraph::addFile(std::string_view name, std::uint64_t hash, bool opened) {
  const Index index = names_.insert(name, hash);
  const auto f = static_cast<std::size_t>(index);
  if (f == opened_.size()) {
    opened_.push_back(opened);
  } else if (opened) {
    opened_[f] = true;
  }
  return index;
}

void IncludeGraph::addInclude(Index includer, Index included) {
  edges_.add(includer, included, names_.size());
}

namespace {

using Index = IncludeGraph::Index;
using incdeps::Adjacency;
namespace bitmap = incdeps::bitmap;
using incdeps::Components;
using incdeps::findComponents;
using incdeps::includersOf;
using incdeps::includesOf;
using incdeps::Accumulator;
using incdeps::SetFamily;
using incdeps::SetMaker;


/// What the exchange pass needs to find, for a champion, the first position
/// after a given one that still holds a file that reaches it. All files of a
/// component have the same includers, and equal sets are kept once, so
/// everything is kept per includer set.
///
/// Read as positions, an includer set starts out as every position that
/// holds an includer and can only lose some (see the top of this file).
/// Positions found to have lost theirs are dropped, so each is tested at most
/// once more than it is found. A list (ascending) is searched directly and
/// drops entries by skip marks. A bitmap is kept twice: the includers, for a
/// one-bit test, and the positions not yet dropped, searched from a position
/// in a few word steps.
class IncluderSets {
 public:
  static constexpr std::size_t kNone = bitmap::kNone;

  IncluderSets(const Components& components, SetFamily includers)
      : of_(components.of), includers_(std::move(includers)), skip_(includers_.cellCount(), 0) {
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
    const std::uint32_t id =
        includers_.setOf[static_cast<std::size_t>(of_[static_cast<std::size_t>(champion)])];
    const SetFamily::Set& set = includers_.sets[id];
    if (set.kind == SetFamily::Kind::kBitmap) {
      return firstInBitmap(candidates_[set.start].get(), includers_.bitmapOf(set),
                           static_cast<std::size_t>(after) + 1, fileAt);
    }
    // Files and positions are below 2^31, so the list's cells read as indexes.
    const std::uint32_t* const first = set.cells;
    const std::uint32_t* const last = first + set.size;
    std::uint32_t* const skip = skip_.data() + set.start;
    auto k =
        static_cast<std::size_t>(std::upper_bound(first, last, static_cast<std::uint32_t>(after)) - first);
    for (k = live(skip, k, set.size); k < set.size; k = live(skip, k + 1, set.size)) {
      const std::uint32_t position = first[k];
      const auto file = static_cast<std::uint32_t>(fileAt[position]);
      if (file == position || contains(first, last, file)) {
        return position;
      }
      skip[k] = 1;
    }
    return kNone;
  }

 private:
  /// The first of `candidates` from `from` on whose position holds one of
  /// `includers` (or its own file, which it started with); the candidates
  /// before it are dropped. Works a word of candidates at a time.
  std::size_t firstInBitmap(std::uint64_t* candidates, const std::uint64_t* includers, std::size_t from,
                            const std::vector<Index>& fileAt) const {
    const std::size_t words = includers_.words;
    std::size_t w = from / 64;
    if (w >= words) {
      return kNone;
    }
    std::uint64_t tested = candidates[w] & (~std::uint64_t{0} << (from % 64));
    for (;;) {
      // The candidates are tested in ascending order, so those dropped are
      // the tested ones below the one found.
      for (std::uint64_t rest = tested; rest != 0; rest &= rest - 1) {
        const auto bit = static_cast<std::size_t>(std::countr_zero(rest));
        const std::size_t position = w * 64 + bit;
        const auto file = static_cast<std::size_t>(fileAt[position]);
        if (file == position || bitmap::contains(includers, file)) {
          candidates[w] &= ~(tested & ((std::uint64_t{1} << bit) - 1));  // still holds `position`
          return position;
        }
      }
      if (tested != 0) {
        candidates[w] &= ~tested;
        if (candidates[w] == 0) {
          candidates[words + w / 64] &= ~(std::uint64_t{1} << (w % 64));
        }
      }
      w = bitmap::nextWord(candidates, words, w + 1);
      if (w == kNone) {
        return kNone;
      }
      tested = candidates[w];
    }
  }

  /// The first entry at or after k that is not skipped. Skip marks are
  /// distances to a later entry and are shortened as they are followed, so
  /// that a run of skipped entries is crossed in few steps.
  static std::size_t live(std::uint32_t* skip, std::size_t k, std::size_t end) {
    while (k < end && skip[k] != 0) {
      std::size_t next = k + skip[k];
      if (next < end && skip[next] != 0) {
        skip[k] += skip[next];
        next = k + skip[k];
      }
      k = next;
    }
    return k;
  }

  /// Whether the ascending range [first, last) holds `value`: a binary
  /// search without data-dependent branches, which mispredict on every step.
  static bool contains(const std::uint32_t* first, const std::uint32_t* last, std::uint32_t value) {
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
  SetFamily includers_;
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
/// laid out once in final position order. A section's set holds positions
/// and is read in ascending order, so its files come out as runs of
/// consecutive positions, and each run is one piece of that text.
class SectionPrinter {
 public:
  SectionPrinter(const std::vector<Index>& fileAt, const std::vector<std::string_view>& names)
      : lineStart_(fileAt.size() + 1) {
    std::size_t length = 0;
    for (const Index file : fileAt) {
      length += kIndent.size() + names[static_cast<std::size_t>(file)].size() + kEnd.size();
    }
    // Line starts in 32 bits take half the room; only a text of 4 GB or more
    // needs them wider.
    if (length > std::numeric_limits<std::uint32_t>::max()) {
      wideLineStart_.resize(fileAt.size() + 1);
      lineStart_ = {};
    }
    length = 0;
    for (std::size_t p = 0; p <= fileAt.size(); ++p) {
      if (wideLineStart_.empty()) {
        lineStart_[p] = static_cast<std::uint32_t>(length);
      } else {
        wideLineStart_[p] = length;
      }
      if (p < fileAt.size()) {
        length += kIndent.size() + names[static_cast<std::size_t>(fileAt[p])].size() + kEnd.size();
      }
    }
    entryText_.reserve(length + kPadding);
    for (const Index f : fileAt) {
      entryText_.append(kIndent).append(names[static_cast<std::size_t>(f)]).append(kEnd);
    }
    entryText_.append(kPadding, '\0');  // so that every line can be copied padded
  }

  /// Writes the entry lines of the positions in set `id` of `reach`.
  void printSet(Output& out, const SetFamily& reach, std::uint32_t id) {
    printPositions(out, [&](auto visit) { reach.forEachWord(id, visit); });
  }

  /// Writes the entry lines of the positions gathered in `accumulator`, and
  /// clears it.
  void printGathered(Output& out, Accumulator& accumulator) {
    printPositions(out, [&](auto visit) { accumulator.takeInOrder(visit); });
  }

 private:
  /// Writes the entry lines of the positions that forEachWord(visit) hands
  /// to visit(w, bits), word by word in ascending order.
  template <typename ForEachWord>
  void printPositions(Output& out, ForEachWord forEachWord) {
    if (wideLineStart_.empty()) {
      printPositions(out, forEachWord, lineStart_.data());
    } else {
      printPositions(out, forEachWord, wideLineStart_.data());
    }
  }

  template <typename ForEachWord, typename LineStart>
  void printPositions(Output& out, ForEachWord forEachWord, const LineStart* lineStart) {
    // Most runs are a line or two: they are copied straight into the
    // output's buffer as one block of kPadding bytes (the text is padded
    // after its last line, so the block can always be read).
    Output::Room room = out.room();
    const char* const text = entryText_.data();
    auto write = [&](std::size_t first, std::size_t end) {
      const std::size_t start = lineStart[first];
      const char* const from = text + start;
      const std::size_t size = lineStart[end] - start;
      if (size <= kPadding && room.end - room.at >= static_cast<std::ptrdiff_t>(kPadding)) {
        std::memcpy(room.at, from, kPadding);
        room.at += size;
        return;
      }
      out.commit(room);
      out.write({from, size});
      room = out.room();
    };
    std::size_t first = 0;
    std::size_t end = 0;
    forEachWord([&](std::size_t w, std::uint64_t bits) {
      // Each run of set bits: adding its lowest bit carries past its top.
      while (bits != 0) {
        const std::uint64_t carried = bits + (bits & (~bits + 1));
        const std::size_t from = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
        if (from != end) {
          if (first != end) {
            write(first, end);
          }
          first = from;
        }
        end = w * 64 + (carried == 0 ? 64 : static_cast<std::size_t>(std::countr_zero(carried)));
        bits &= carried;
      }
    });
    if (first != end) {
      write(first, end);
    }
    out.commit(room);
  }

  static constexpr std::string_view kIndent = "     ";
  static constexpr std::string_view kEnd = ";\n";
  static constexpr std::size_t kPadding = 64;

  std::vector<std::uint32_t> lineStart_;
  std::vector<std::size_t> wideLineStart_;
  std::string entryText_;
};

}  // namespace

void IncludeGraph::printReport(Output& out) {
  const std::size_t fileCount = names_.size();
  if (fileCount == 0) {
    return;
  }
  // The name index and the filter of repeated edges are made again if
  // anything is added after the report; until then their room is free.
  names_.releaseIndex();
  edges_.releaseFilter();
  const Adjacency includes = includesOf(fileCount, edges_);
  Components components = findComponents(includes, fileCount);
  // The order needs only who reaches whom; the sets of what each file
  // reaches are made afterwards, over final positions, so that a section is
  // read off in order.
  std::vector<Index> fileAt;
  if (edges_.includesOnlyLaterFiles()) {
    // Then no file reaches one before it, and the exchange pass exchanges
    // nothing: a file that includes an earlier one is what makes it move.
    fileAt.resize(fileCount);
    for (std::size_t p = 0; p < fileCount; ++p) {
      fileAt[p] = static_cast<Index>(p);
    }
  } else {
    const Adjacency includedBy = includersOf(fileCount, edges_);
    SetMaker includers(includedBy, components, true, nullptr);
    includers.makeAll(nullptr);
    IncluderSets sets(components, std::move(includers.family()));
    fileAt = orderFiles(fileCount, sets);
  }
  std::vector<Index> positionOf(fileCount);
  for (std::size_t p = 0; p < fileCount; ++p) {
    positionOf[static_cast<std::size_t>(fileAt[p])] = static_cast<Index>(p);
  }
  // A file that nothing else includes (most sources) has a set that only its
  // own section needs: it is gathered when the section is printed, and never
  // kept.
  std::vector<bool> whenPrinted(components.count(), false);
  for (std::size_t c = 0; c < components.count(); ++c) {
    whenPrinted[c] = components.start[c + 1] - components.start[c] == 1;
  }
  for (const Index target : edges_.targets()) {
    whenPrinted[static_cast<std::size_t>(components.of[static_cast<std::size_t>(target)])] = false;
  }
  SetMaker reach(includes, components, false, &positionOf);
  reach.makeAll(&whenPrinted);
  // Printing needs only which file is in which component.
  components.start = {};
  components.members = {};

  SectionPrinter printer(fileAt, names_.names());
  for (const Index file : fileAt) {
    const auto f = static_cast<std::size_t>(file);
    if (!opened_[f]) {
      continue;
    }
    if (out.failed()) {
      return;
    }
    out.write("File ");
    out.write(names_.names()[f]);
    out.write(" includes: \n");
    const auto c = static_cast<std::size_t>(components.of[f]);
    if (whenPrinted[c]) {
      reach.gatherFile(file);
      printer.printGathered(out, reach.accumulator());
    } else {
      printer.printSet(out, reach.family(), reach.family().setOf[c]);
    }
    out.write("\n");
  }
}
