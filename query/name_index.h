// The names of a report, each stored once and numbered in the order first
// met, with a hash index from a name's bytes to its number.
//
// A report of a whole tree lists a few ten thousand names millions of times,
// so every entry line is one lookup here and no allocation: the bytes of all
// names sit in one arena, the index is an open-addressing table of numbers
// whose size is a power of two, and it doubles when half full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace query {

/// A name's number: 0, 1, 2, ... in the order the names were first added.
using NameId = std::uint32_t;
inline constexpr NameId kNoName = 0xffffffffU;

class NameIndex {
 public:
  NameIndex();

  /// The number of `name`, which is added if it is new.
  NameId add(std::string_view name);
  /// The number of `name`, or kNoName when it was never added.
  [[nodiscard]] NameId find(std::string_view name) const;

  [[nodiscard]] std::string_view name(NameId id) const {
    return {bytes_.data() + starts_[id], starts_[id + 1] - starts_[id]};
  }
  [[nodiscard]] std::size_t size() const { return starts_.size() - 1; }

 private:
  [[nodiscard]] std::size_t slotOf(std::string_view name, std::uint64_t hash) const;
  void grow();

  std::string bytes_;                  // every name, one after the other
  std::vector<std::size_t> starts_;    // name i is bytes_[starts_[i], starts_[i + 1])
  std::vector<std::uint64_t> hashes_;  // name i's hash, kept for growing
  std::vector<NameId> slots_;          // kNoName or a name's number
};

}  // namespace query
