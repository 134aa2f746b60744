// Word helpers for bitmaps over all files (or all positions): a bitmap of
// `words` 64-bit words, followed by a summary of summaryWords(words) words in
// which bit w is set exactly when word w is non-zero, so that members are
// found without walking empty words. Header only: every helper sits on a hot
// path and is a few instructions.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

/// A caller keeps the summary exact: a word that becomes non-zero sets its
/// summary bit, a word that becomes zero may clear it. forEachWord and
/// nextWord cost one step per summary word (per 4096 labels) plus one per
/// non-zero word visited.
namespace incdeps::bitmap {

/// The number of bits set. std::popcount becomes a library call where the
/// target has no instruction for it; this takes a dozen instructions.
inline std::size_t countBits(std::uint64_t word) {
  word -= (word >> 1) & 0x5555555555555555U;
  word = (word & 0x3333333333333333U) + ((word >> 2) & 0x3333333333333333U);
  word = (word + (word >> 4)) & 0x0f0f0f0f0f0f0f0fU;
  return static_cast<std::size_t>((word * 0x0101010101010101U) >> 56);
}

inline std::size_t summaryWords(std::size_t words) { return (words + 63) / 64; }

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

inline bool contains(const std::uint64_t* bits, std::size_t x) {
  return ((bits[x / 64] >> (x % 64)) & 1U) != 0;
}

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

/// The first non-zero word at or after word w, or kNone.
inline std::size_t nextWord(const std::uint64_t* bits, std::size_t words, std::size_t w) {
  if (w >= words) {
    return kNone;
  }
  const std::uint64_t* const summary = bits + words;
  const std::size_t summaryCount = summaryWords(words);
  std::size_t s = w / 64;
  std::uint64_t rest = summary[s] & (~std::uint64_t{0} << (w % 64));
  while (rest == 0) {
    if (++s == summaryCount) {
      return kNone;
    }
    rest = summary[s];
  }
  return s * 64 + static_cast<std::size_t>(std::countr_zero(rest));
}

}  // namespace incdeps::bitmap
