// The ordering; see ordering.h.
//
// The exchange pass is simulated on a permutation, fileAt. At position i the
// file there is the champion; the pass walks forward, and each later
// position whose file reaches the champion makes that file the new champion
// (it is exchanged into position i, and the old champion goes to the later
// position, after which the walk goes on). So each step only needs "the first
// position after j that holds an includer of c", where c is the champion.
//
// Why the includer sets, read as positions, stay enough. Positions start out
// equal to file numbers, so c's includer set, read as positions, is at the
// start exactly the positions that hold an includer of c. No position beyond
// i ever gains one: an exchange at (i, j) moves the file B at j, which reaches
// the champion A, to i, and A to j. Position i is behind every later search.
// Position j now holds A, and if A reaches c, B reached c as well (reaching
// is transitive), so position j already held an includer of c. By the same
// argument a position that was found not to hold an includer of c never
// holds one again while it is searched: dropped candidates never return.
// Each position is therefore tested at most once more than it is found, and
// each step of the pass costs one search (binary, or a few bitmap words)
// plus work paid for once per includer.
//
// A position whose file has never moved holds the file of its own number, so
// when that number is in the set the position holds an includer without a
// second lookup.
//
// Exchanges in a row. When the champion has just come from position p and
// the file at p + 1 reaches it, the next exchange is at p + 1; if the file at
// p + 2 reaches that one, the next is at p + 2, and so on. So for each
// position p the pass keeps a fact, whether the file at p + 1 is known to
// reach the file at p; a search for the champion from p that finds p + 1
// learns it, and it holds while both files stay where they are. When the
// file at j reaches the champion (or j is i, where the pass starts) and the
// facts at j .. p - 1 are yes, the exchanges (i, j) .. (i, p) come in a row,
// and their outcome is one move: the files at j .. p - 1 move up by one, the
// old champion goes to j and the file from p becomes the champion at i. The
// move waits until the run ends: the search for the champion that comes
// from p looks only past p, where nothing has moved. The facts between j
// and p stay yes: the old champion now lies before the file from j, which
// reaches it, and the files above it lie next to the same files as before.
// The one at j - 1 pairs another file now and is forgotten; the one at p
// was not known, or the run would not end there. The pass
// makes the same exchanges as before, only several at once, so the argument
// above about the sets read as positions still holds, and it searches no
// more often: once for every exchange whose fact is not known, and once at
// the end of every position. In a chain named from its last file, where
// every file moves at every position, the first position learns every fact
// and each later one is one search, a scan of known facts eight at a time
// and one move.
#include "ordering.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace incdeps {

IncluderSets::IncluderSets(const Components& components, SetFamily includers)
    : of_(components.of),
      includers_(std::move(includers)),
      skip_(includers_.cellCount(), 0),
      candidates_(includers_.bitmaps.size()) {}

inline const SetFamily::Set& IncluderSets::setOf(Index file) const {
  return includers_.sets[includers_.setOf[static_cast<std::size_t>(of_[static_cast<std::size_t>(file)])]];
}

inline std::size_t IncluderSets::firstIncluderAfter(Index champion, std::size_t after,
                                                    const std::vector<Index>& fileAt) {
  const SetFamily::Set& set = setOf(champion);
  if (set.kind == SetFamily::Kind::kBitmap) {
    return firstInBitmap(set.start, includers_.bitmapOf(set), after + 1, fileAt);
  }
  // Files and positions are below 2^31, so the list's cells read as indexes.
  const std::uint32_t* const first = set.cells;
  const std::uint32_t* const last = first + set.size;
  std::uint32_t* const skip = skip_.data() + set.start;
  auto k = static_cast<std::size_t>(std::upper_bound(first, last, static_cast<std::uint32_t>(after)) - first);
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

inline std::size_t IncluderSets::firstInBitmap(std::size_t b, const std::uint64_t* includers,
                                               std::size_t from, const std::vector<Index>& fileAt) {
  const std::size_t words = includers_.words;
  std::size_t w = from / 64;
  if (w >= words) {
    return kNone;
  }
  // Until a position is dropped the candidates are the includers; the
  // first drop gives them a copy of their own.
  std::uint64_t* candidates = candidates_[b].get();
  const std::uint64_t* read = candidates != nullptr ? candidates : includers;
  auto drop = [&](std::uint64_t bits) {
    if (candidates == nullptr) {
      const std::size_t length = words + bitmap::summaryWords(words);
      candidates_[b].reset(new std::uint64_t[length]);
      candidates = candidates_[b].get();
      std::copy(includers, includers + length, candidates);
      read = candidates;
    }
    candidates[w] &= ~bits;
    if (candidates[w] == 0) {
      candidates[words + w / 64] &= ~(std::uint64_t{1} << (w % 64));
    }
  };
  std::uint64_t tested = read[w] & (~std::uint64_t{0} << (from % 64));
  for (;;) {
    // The candidates are tested in ascending order, so those dropped are
    // the tested ones below the one found.
    for (std::uint64_t rest = tested; rest != 0; rest &= rest - 1) {
      const auto bit = static_cast<std::size_t>(std::countr_zero(rest));
      const std::size_t position = w * 64 + bit;
      const auto file = static_cast<std::size_t>(fileAt[position]);
      if (file == position || bitmap::contains(includers, file)) {
        const std::uint64_t below = tested & ((std::uint64_t{1} << bit) - 1);
        if (below != 0) {
          drop(below);  // the word still holds `position`
        }
        return position;
      }
    }
    if (tested != 0) {
      drop(tested);
    }
    w = bitmap::nextWord(read, words, w + 1);
    if (w == kNone) {
      return kNone;
    }
    tested = read[w];
  }
}

inline std::size_t IncluderSets::live(std::uint32_t* skip, std::size_t k, std::size_t end) {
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

inline bool IncluderSets::contains(const std::uint32_t* first, const std::uint32_t* last,
                                   std::uint32_t value) {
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

/// The pass itself, with what it knows of neighbouring files.
class ExchangePass {
 public:
  ExchangePass(std::size_t fileCount, IncluderSets& includers)
      : includers_(includers), fileAt_(fileCount), next_(fileCount, kUnknown) {
    for (std::size_t p = 0; p < fileCount; ++p) {
      fileAt_[p] = static_cast<Index>(p);
    }
  }

  std::vector<Index> run() {
    for (std::size_t i = 0; i < fileAt_.size(); ++i) {
      // The files at j .. p take the champion's place in turn; they are
      // moved when the run ends. Until then the champion is the file at p
      // (at first the file at i), and the searches look only past p.
      std::size_t j = i;
      std::size_t p = i;
      for (;;) {
        p = pastKnownYes(p);
        const std::size_t q = includers_.firstIncluderAfter(fileAt_[p], p, fileAt_);
        if (q == p + 1) {
          next_[p] = kYes;
          p = q;
          continue;
        }
        if (p > i) {
          moveUp(i, j, p);
        }
        if (q == IncluderSets::kNone) {
          break;
        }
        j = q;
        p = q;
      }
    }
    return std::move(fileAt_);
  }

 private:
  // Whether the file at p + 1 is known to reach the file at p.
  static constexpr std::uint8_t kUnknown = 0;
  static constexpr std::uint8_t kYes = 1;

  /// The first position from p on whose fact is not known yes, or the last.
  [[nodiscard]] std::size_t pastKnownYes(std::size_t p) const {
    const std::size_t last = fileAt_.size() - 1;
    // Eight at a time: in a long run nearly all are known.
    constexpr std::uint64_t kEightYes = 0x0101010101010101U * kYes;
    for (std::uint64_t eight = 0; p + 8 <= last; p += 8) {
      std::memcpy(&eight, next_.data() + p, sizeof eight);
      if (eight != kEightYes) {
        break;
      }
    }
    while (p < last && next_[p] == kYes) {
      ++p;
    }
    return p;
  }

  /// The exchanges (i, j) .. (i, end) in a row; at j == i the first is the
  /// champion with itself.
  void moveUp(std::size_t i, std::size_t j, std::size_t end) {
    const Index champion = fileAt_[i];
    const Index last = fileAt_[end];
    std::memmove(fileAt_.data() + j + 1, fileAt_.data() + j, (end - j) * sizeof(Index));
    fileAt_[j] = champion;
    fileAt_[i] = last;
    // Between j and end every fact is still yes: the old champion now lies
    // before the file from j, which reaches it, and the rest lie next to
    // the same files as before. (At j == i the fact at i is never read
    // again.) The fact at end was not known, or the run would go on; the
    // one at j - 1 pairs another file now.
    if (j > i) {
      next_[j - 1] = kUnknown;
    }
  }

  IncluderSets& includers_;
  std::vector<Index> fileAt_;
  std::vector<std::uint8_t> next_;  // by position
};

std::vector<Index> orderFiles(std::size_t fileCount, IncluderSets& includers) {
  return ExchangePass(fileCount, includers).run();
}

}  // namespace incdeps
