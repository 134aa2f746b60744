// The entry lines of the report's sections: every file's line laid out once
// in the final order, and each section written as runs of that text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "file_index.h"
#include "set_family.h"

class Output;

namespace incdeps {

/// Writes the entry lines of sections. Every file's line, "     name;\n", is
/// laid out once in final position order. A section's set holds positions
/// and is read in ascending order, so its files come out as runs of
/// consecutive positions, and each run is one piece of that text.
///
/// Laying out costs the bytes of the lines; a section costs a step per word
/// of positions it holds, plus a copy of its bytes in one piece per run.
/// A caller may rely on: the lines of a section come out in ascending
/// position, each exactly "     name;\n".
class SectionPrinter {
 public:
  SectionPrinter(const std::vector<Index>& fileAt, std::span<const std::string_view> names);

  /// Writes the entry lines of the positions in set `id` of `reach`.
  void printSet(Output& out, const SetFamily& reach, std::uint32_t id) const;

  /// Writes the entry lines of the positions gathered in `accumulator`.
  void printGathered(Output& out, Accumulator& accumulator) const;

 private:
  // Defined inline in section_printer.cpp, where they are used.

  /// Writes the entry lines of the positions that forEachWord(visit) hands
  /// to visit(w, bits), word by word in ascending order.
  template <typename ForEachWord>
  void printPositions(Output& out, ForEachWord forEachWord) const;

  template <typename ForEachWord, typename LineStart>
  void printPositions(Output& out, ForEachWord forEachWord, const LineStart* lineStart) const;

  static constexpr std::string_view kIndent = "     ";
  static constexpr std::string_view kEnd = ";\n";
  static constexpr std::size_t kPadding = 64;

  std::vector<std::uint32_t> lineStart_;
  std::vector<std::size_t> wideLineStart_;
  std::string entryText_;
};

}  // namespace incdeps
