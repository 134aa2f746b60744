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
#include "ordering.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace incdeps {

IncluderSets::IncluderSets(const Components& components, SetFamily includers)
    : of_(components.of), includers_(std::move(includers)), skip_(includers_.cellCount(), 0) {
  const std::size_t bitmapWords = includers_.words + bitmap::summaryWords(includers_.words);
  candidates_.reserve(includers_.bitmaps.size());
  for (const auto& bits : includers_.bitmaps) {
    candidates_.emplace_back(new std::uint64_t[bitmapWords]);
    std::copy(bits.get(), bits.get() + bitmapWords, candidates_.back().get());
  }
}

inline std::size_t IncluderSets::firstIncluderAfter(Index champion, Index after,
                                                    const std::vector<Index>& fileAt) {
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

inline std::size_t IncluderSets::firstInBitmap(std::uint64_t* candidates, const std::uint64_t* includers,
                                               std::size_t from, const std::vector<Index>& fileAt) const {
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

}  // namespace incdeps
