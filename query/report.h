// A saved incdeps report, read and checked line by line, in memory as
// numbers: every name once in a NameIndex, every section as its file's
// number and a run of entry numbers in one array.
//
// The reader takes the report in blocks of any size, so that a report of a
// whole tree is never held as text: what stays is a few bytes an entry. A
// report is a sequence of sections, each a line `File NAME includes: `,
// entry lines `     NAME;` and a blank line, and of the two lines
// `Error opening file NAME` and `Can't parse file NAME` that incdeps prints
// for a name it could not open. Anything else, a report that ends inside a
// line or a section, a second section for one file, a name listed twice in
// one section and an empty report are errors that name their line. Lines
// may end in CR LF (a report written on Windows), and then all do; the
// first line that is not about a file that could not be opened tells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "name_index.h"

namespace query {

/// A section's number: its place among the report's sections.
using SectionId = std::uint32_t;
inline constexpr SectionId kNoSection = 0xffffffffU;

/// The entries of every section, each section's in one run, kept in
/// blocks of a million or more. A growing array would move every entry
/// each time it doubles, and for a moment hold three times what it keeps;
/// here only a section that does not fit the rest of its block is moved,
/// to a new block, so that the peak is what is kept and one block more.
class EntryStore {
 public:
  /// Adds `id` to the open section.
  void add(NameId id);
  /// Ends the open section; its entries, which stay where they are.
  std::span<const NameId> close();
  /// The open section's entries so far.
  [[nodiscard]] std::span<const NameId> open() const { return {block_ + start_, used_ - start_}; }
  /// Every entry of every section.
  [[nodiscard]] std::size_t size() const { return total_; }

 private:
  std::vector<std::unique_ptr<NameId[]>> blocks_;
  NameId* block_ = nullptr;
  std::size_t capacity_ = 0;  // of the block being filled
  std::size_t used_ = 0;
  std::size_t start_ = 0;  // where the open section starts in it
  std::size_t total_ = 0;
};

struct Report {
  NameIndex names;
  std::vector<NameId> sectionFile;                   // section -> the file it is for
  std::vector<std::span<const NameId>> sectionList;  // section -> its entries, in `entries`
  EntryStore entries;
  std::vector<SectionId> sectionOfName;  // name -> its section, or kNoSection
  std::vector<NameId> unopened;          // the names of `Error opening file` lines
  // The report's own names are 0 .. reportNames - 1: those with a section,
  // those a section lists and those of `Error opening file` lines. Names
  // added later (a view's) come after.
  std::size_t reportNames = 0;

  [[nodiscard]] std::size_t sections() const { return sectionFile.size(); }
  [[nodiscard]] std::span<const NameId> listed(SectionId s) const { return sectionList[s]; }
  /// The entries of `name`'s section; empty when it has none.
  [[nodiscard]] std::span<const NameId> listedBy(NameId name) const {
    const SectionId s = sectionOfName[name];
    return s == kNoSection ? std::span<const NameId>{} : listed(s);
  }
  [[nodiscard]] bool hasSection(NameId name) const { return sectionOfName[name] != kNoSection; }
};

/// Reads a report from blocks of its bytes.
class ReportReader {
 public:
  /// Takes the next `size` bytes. Returns false on the first error, after
  /// which `error()` says which line and why.
  bool feed(const char* data, std::size_t size);
  /// Ends the report: false when it is empty or ends inside a line or a
  /// section.
  bool finish();

  [[nodiscard]] const std::string& error() const { return error_; }
  /// The report read so far; whole after finish() returned true.
  Report& report() { return report_; }

 private:
  enum class State { kBetween, kInSection, kAfterOpenError };

  bool line(std::string_view text);
  bool between(std::string_view text);
  bool inSection(std::string_view text);
  bool take(std::string_view text);
  void decide(bool crLf);
  bool fail(const std::string& why);
  NameId addName(std::string_view name);
  NameId entryName(std::string_view name, SectionId section);

  Report report_;
  State state_ = State::kBetween;
  std::string pending_;  // the start of a line that a block boundary cut
  std::size_t lineNumber_ = 0;
  bool decided_ = false;           // whether the lines are known to end in CR LF or in LF
  bool crLf_ = false;              // they end in CR LF, so all do
  std::vector<std::string> held_;  // lines read before that was known
  bool failed_ = false;
  std::string unopenedName_;           // after `Error opening file NAME`
  std::vector<SectionId> seenIn_;      // name -> the last section that listed it
  std::vector<std::uint32_t> seenAt_;  // name -> its place in that section
  std::size_t guess_ = 0;              // the place in the previous section that the next entry may repeat
  std::string error_;
};

}  // namespace query
