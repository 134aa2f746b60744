// Sets of labels (file numbers or positions) as the report's closure keeps
// them: each in the smallest of three forms, equal sets stored once, and an
// accumulator in which a union is gathered a label or a word at a time and
// then stored or found among those stored.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "bitmap.h"

namespace incdeps {

/// Sets of labels (file indexes, or positions), one per component, made by
/// SetMaker. A set is kept in the smallest of three forms, counted in
/// 32-bit cells: a list of its labels in ascending order (a cell each); its
/// non-zero 64-label words in ascending order (three cells each: the word's
/// number, then its bits); or a bitmap over all labels with its summary. Equal
/// sets are kept once: components map to set numbers, and set 0 is empty.
struct SetFamily {
  enum class Kind : std::uint8_t { kList, kWords, kBitmap };
  struct Set {
    Kind kind = Kind::kList;
    const std::uint32_t* cells = nullptr;  // a list's or words' cells
    std::size_t start = 0;                 // the number of the first cell, or of the bitmap
    std::size_t size = 0;                  // cells
    std::size_t members = 0;               // labels in the set
  };

  std::size_t words = 0;  // of a bitmap over all labels
  std::vector<std::uint32_t> setOf;
  std::vector<Set> sets;
  std::vector<std::unique_ptr<std::uint64_t[]>> bitmaps;

  [[nodiscard]] const std::uint64_t* bitmapOf(const Set& set) const { return bitmaps[set.start].get(); }

  /// The number of cells stored so far.
  [[nodiscard]] std::size_t cellCount() const { return cellCount_; }

  /// Room for `count` cells in a row. Cells are kept in blocks that never
  /// move: a growing array would copy them, and touch twice the memory.
  std::uint32_t* allocate(std::size_t count) {
    static constexpr std::size_t kBlockCells = std::size_t{1} << 18;
    if (count > blockLeft_) {
      const std::size_t length = std::max(kBlockCells, count);
      // Left uninitialised: every cell is written before it is read.
      blocks_.emplace_back(new std::uint32_t[length]);
      blockFree_ = blocks_.back().get();
      blockLeft_ = length;
    }
    std::uint32_t* const cells = blockFree_;
    blockFree_ += count;
    blockLeft_ -= count;
    cellCount_ += count;
    return cells;
  }

  /// Calls visit(w, bits) for every non-zero word of set `id`, ascending.
  template <typename Visit>
  void forEachWord(std::uint32_t id, Visit visit) const {
    const Set& set = sets[id];
    const std::uint32_t* const cell = set.cells;
    switch (set.kind) {
      case Kind::kList:
        for (std::size_t k = 0; k < set.size;) {
          const std::size_t w = cell[k] / 64;
          std::uint64_t bits = 0;
          for (; k < set.size && cell[k] / 64 == w; ++k) {
            bits |= std::uint64_t{1} << (cell[k] % 64);
          }
          visit(w, bits);
        }
        return;
      case Kind::kWords:
        for (std::size_t k = 0; k < set.size; k += 3) {
          visit(std::size_t{cell[k]}, std::uint64_t{cell[k + 1]} | std::uint64_t{cell[k + 2]} << 32);
        }
        return;
      case Kind::kBitmap:
        bitmap::forEachWord(bitmapOf(set), words, visit);
        return;
    }
  }

 private:
  std::vector<std::unique_ptr<std::uint32_t[]>> blocks_;
  std::uint32_t* blockFree_ = nullptr;
  std::size_t blockLeft_ = 0;
  std::size_t cellCount_ = 0;
};

/// The union being gathered for one set: a bitmap over all labels with its
/// summary, the words that became non-zero (unless a whole bitmap was taken
/// in; the summary finds them then), and the number of labels.
class Accumulator {
 public:
  explicit Accumulator(std::size_t words)
      : words_(words),
        summaryWords_(bitmap::summaryWords(words)),
        bits_(words + summaryWords_, 0),
        touched_(words) {}

  [[nodiscard]] bool contains(std::size_t x) const { return bitmap::contains(bits_.data(), x); }

  void addLabel(std::size_t x) { addWord(x / 64, std::uint64_t{1} << (x % 64)); }

  /// Adds the labels first .. end - 1, a word at a time.
  void addRange(std::size_t first, std::size_t end);

  /// Adds the labels of word w that `bits` has (some: it is not zero).
  void addWord(std::size_t w, std::uint64_t bits) {
    std::uint64_t& word = bits_[w];
    if (word == 0) {
      touched_[touchedCount_++] = static_cast<std::uint32_t>(w);
      bits_[words_ + w / 64] |= std::uint64_t{1} << (w % 64);
    }
    word |= bits;
  }

  /// Takes in a whole bitmap, a word at a time, its non-zero words only.
  void addBitmap(const std::uint64_t* bits) {
    wide_ = true;
    bitmap::forEachWord(bits, words_, [&](std::size_t w, std::uint64_t word) { bits_[w] |= word; });
    for (std::size_t s = 0; s < summaryWords_; ++s) {
      bits_[words_ + s] |= bits[words_ + s];
    }
  }

  /// Stores the union in `family`, or finds it there, and clears it for the
  /// next; returns its number. Words only (no bitmap) unless `wordsAllowed`.
  std::uint32_t finish(SetFamily& family, bool wordsAllowed);

  /// Calls visit(w, bits) for the non-zero words of the union in ascending
  /// order; the union stays as it is.
  template <typename Visit>
  void visitInOrder(Visit visit) {
    putInOrder();
    forEachWord(visit);
  }

  /// Empties the union, a step per word it touched (or per summary word),
  /// in any order.
  void clear() {
    auto zero = [&](std::size_t w, std::uint64_t) {
      bits_[w] = 0;
      bits_[words_ + w / 64] = 0;
    };
    if (bySummary()) {
      bitmap::forEachWord(bits_.data(), words_, zero);
    } else {
      for (const std::uint32_t w : touched()) {
        zero(w, 0);
      }
    }
    touchedCount_ = 0;
    wide_ = false;
  }

 private:
  /// Calls visit(w, bits) for the non-zero words in ascending order, after
  /// `putInOrder`.
  template <typename Visit>
  void forEachWord(Visit visit) const {
    if (bySummary_) {
      bitmap::forEachWord(bits_.data(), words_, visit);
      return;
    }
    for (const std::uint32_t w : touched()) {
      visit(std::size_t{w}, bits_[w]);
    }
  }

  [[nodiscard]] std::span<const std::uint32_t> touched() const { return {touched_.data(), touchedCount_}; }

  /// Whether the words are better found through the summary: after a whole
  /// bitmap, or when sorting the touched words costs more.
  [[nodiscard]] bool bySummary() const { return wide_ || touchedCount_ * 8 >= summaryWords_; }

  /// Sorts the touched words, or chooses the summary when that costs less:
  /// sorting costs about their number times its log, the summary one step
  /// per 4096 labels besides.
  void putInOrder() {
    bySummary_ = bySummary();
    if (!bySummary_) {
      std::sort(touched_.begin(), touched_.begin() + static_cast<std::ptrdiff_t>(touchedCount_));
    }
  }

  std::size_t words_;
  std::size_t summaryWords_;
  std::vector<std::uint64_t> bits_;
  // Room for every word: each is touched once until it is cleared, and
  // with the room made beforehand, adding a word is a few instructions.
  std::vector<std::uint32_t> touched_;
  std::size_t touchedCount_ = 0;
  bool wide_ = false;
  bool bySummary_ = false;
  std::size_t members_ = 0;
  // Sets already stored, by a hash of their words.
  std::unordered_map<std::uint64_t, std::uint32_t> setByHash_;
};

}  // namespace incdeps
