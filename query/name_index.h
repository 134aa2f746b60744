// The names of a report, each stored once and numbered in the order first
// met.
//
// A report of a whole tree lists a few ten thousand names millions of times,
// so every entry line is one lookup here and no allocation. Adding goes
// through the program's own name table, whose lookups stay short whatever
// the names, also names crafted to share one hash. Finding a name without
// adding it, which only the names given on the command line need, is a
// binary search of the names in byte order, sorted once when first asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "name_table.h"

namespace query {

/// A name's number: 0, 1, 2, ... in the order the names were first added.
using NameId = std::uint32_t;
inline constexpr NameId kNoName = 0xffffffffU;

class NameIndex {
 public:
  /// The number of `name`, which is added if it is new.
  NameId add(std::string_view name);
  /// The number of `name`, or kNoName when it was never added.
  [[nodiscard]] NameId find(std::string_view name) const;

  [[nodiscard]] std::string_view name(NameId id) const { return table_.names()[id]; }
  [[nodiscard]] std::size_t size() const { return table_.size(); }

 private:
  incdeps::NameTable table_;
  // Every number, its names in byte order; sorted again by the first find
  // after a name is added.
  mutable std::vector<NameId> sorted_;
};

}  // namespace query
