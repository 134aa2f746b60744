// The section printer; see section_printer.h.
//
// The set of a section, read a word (64 positions) at a time in ascending
// order, gives its runs of consecutive positions: adding the lowest set bit
// of a word carries through the run it starts, so the first zero bit after
// the run is the lowest bit of the sum, and clearing with the sum removes
// the run. A run that goes on into the next word is joined with it, because
// its end equals the next run's start. Since the lines are laid out in
// position order, a run of positions is one piece of the text, from the start
// of its first line to the start of the line after its last. The text ends in
// 64 bytes of padding, so that a short piece can be copied as one fixed block
// of 64 bytes whenever the output's buffer has that room; only its own bytes
// are counted as written.
#include "section_printer.h"

#include <bit>
#include <cstring>
#include <limits>

#include "output.h"

namespace incdeps {

SectionPrinter::SectionPrinter(const std::vector<Index>& fileAt, std::span<const std::string_view> names)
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

template <typename ForEachWord>
inline void SectionPrinter::printPositions(Output& out, ForEachWord forEachWord) const {
  if (wideLineStart_.empty()) {
    printPositions(out, forEachWord, lineStart_.data());
  } else {
    printPositions(out, forEachWord, wideLineStart_.data());
  }
}

template <typename ForEachWord, typename LineStart>
inline void SectionPrinter::printPositions(Output& out, ForEachWord forEachWord,
                                           const LineStart* lineStart) const {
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

void SectionPrinter::printSet(Output& out, const SetFamily& reach, std::uint32_t id) const {
  printPositions(out, [&](auto visit) { reach.forEachWord(id, visit); });
}

void SectionPrinter::printGathered(Output& out, Accumulator& accumulator) const {
  printPositions(out, [&](auto visit) { accumulator.visitInOrder(visit); });
}

}  // namespace incdeps
