// The order of the files in the report: one exchange pass, includers first,
// worked out from the sets of includers instead of the full reach matrix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "bitmap.h"
#include "components.h"
#include "file_index.h"
#include "set_family.h"

namespace incdeps {

/// What the exchange pass needs to find, for a champion, the first position
/// after a given one that still holds a file that reaches it. All files of a
/// component have the same includers, and equal sets are kept once, so
/// everything is kept per includer set.
///
/// Read as positions, an includer set starts out as every position that
/// holds an includer and can only lose some (see ordering.cpp).
/// Positions found to have lost theirs are dropped, so each is tested at most
/// once more than it is found. A list (ascending) is searched directly and
/// drops entries by skip marks. A bitmap is searched as it stands until it
/// drops its first position; from then on a copy, the positions not yet
/// dropped, is searched from a position in a few word steps, and the bitmap
/// itself serves the one-bit test.
class IncluderSets {
 public:
  static constexpr std::size_t kNone = bitmap::kNone;

  /// Takes the includer sets that a SetMaker made towards includers, labelled
  /// by file number, of `components`, which must outlive this.
  IncluderSets(const Components& components, SetFamily includers);

 private:
  friend class ExchangePass;

  // Defined inline in ordering.cpp, the one unit that calls them, so that
  // the exchange pass has them inlined as they would be in the class.

  /// The includer set of `file`'s component.
  [[nodiscard]] const SetFamily::Set& setOf(Index file) const;

  /// The first position after `after` that holds an includer of `champion`
  /// under `fileAt`, or kNone.
  std::size_t firstIncluderAfter(Index champion, std::size_t after, const std::vector<Index>& fileAt);

  /// The first candidate of bitmap `b` (its includers `includers`) from
  /// `from` on whose position holds one of them (or its own file, which it
  /// started with); the candidates before it are dropped. Works a word of
  /// candidates at a time.
  std::size_t firstInBitmap(std::size_t b, const std::uint64_t* includers, std::size_t from,
                            const std::vector<Index>& fileAt);

  /// The first entry at or after k that is not skipped. Skip marks are
  /// distances to a later entry and are shortened as they are followed, so
  /// that a run of skipped entries is crossed in few steps.
  static std::size_t live(std::uint32_t* skip, std::size_t k, std::size_t end);

  /// Whether the ascending range [first, last) holds `value`: a binary
  /// search without data-dependent branches, which mispredict on every step.
  static bool contains(const std::uint32_t* first, const std::uint32_t* last, std::uint32_t value);

  const std::vector<Index>& of_;
  SetFamily includers_;
  // Distances stay below the length of one list, which is below the number
  // of files, so 32 bits hold them.
  std::vector<std::uint32_t> skip_;
  // By bitmap, like includers_.bitmaps; null while nothing is dropped.
  std::vector<std::unique_ptr<std::uint64_t[]>> candidates_;
};

/// The exchange pass: returns position -> file. It equals the literal pass
/// over the reach matrix: the files start at the positions of their numbers;
/// then for every position i, and every later position j in turn, the files
/// at i and j are exchanged when the file at j reaches the file at i. Costs
/// one search of `includers` for every position and for every exchange,
/// except exchanges that follow one at the position before with a pair of
/// files met next to each other before; at most one test for every includer
/// of every file; and for each run of exchanges at consecutive positions
/// one memmove of the files it covers.
std::vector<Index> orderFiles(std::size_t fileCount, IncluderSets& includers);

}  // namespace incdeps
