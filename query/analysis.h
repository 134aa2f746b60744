// What the subcommands derive from a report's closures, each by a rule
// that the manual states:
//
// - A file is on a cycle when its section lists it. Files X and Y are in
//   one cycle group when Y's section is listed by X's and lists as many
//   names: Y's closure is then a part of X's of the same size, so the two
//   are equal and each reaches the other.
// - A source is a file with a section whose name ends in one of gcc's
//   suffixes for C, C++, Objective-C and assembler sources that it
//   preprocesses (.c .cc .cp .cpp .cxx .c++ .C .CPP .m .mm .M .S .sx .i .ii).
// - Reduced includes: the entries of a section, in the report's order,
//   that no earlier kept entry's section lists, leaving out the file's own
//   cycle group. The report lists a file before everything it includes
//   unless the two include each other, so an entry that something else of
//   the closure reaches comes after it: the kept entries are the transitive
//   reduction of the graph of cycle groups, and outside cycles they are
//   direct includes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "report.h"
#include "view.h"

namespace query {

/// name -> how many sections list it.
std::vector<std::uint32_t> listingCounts(const Report& report);

/// Whether `name` ends in a source suffix.
bool isSourceName(std::string_view name);

/// The cycle groups, ordered by their first file's section, each in the
/// order of the members' sections.
std::vector<std::vector<NameId>> cycleGroups(const Report& report);

/// name -> the number of its cycle group in `groups`, or -1.
std::vector<std::int32_t> groupNumbers(const Report& report, const std::vector<std::vector<NameId>>& groups);

/// Marks kept between calls to reducedIncludes, one a name.
class Marks {
 public:
  explicit Marks(std::size_t names) : stamp_(names, 0) {}
  void next() { ++current_; }
  void set(NameId id) { stamp_[id] = current_; }
  [[nodiscard]] bool has(NameId id) const { return stamp_[id] == current_; }

 private:
  std::vector<std::uint32_t> stamp_;
  std::uint32_t current_ = 0;
};

/// The reduced includes of `name` (none when it has no section).
std::vector<NameId> reducedIncludes(const Report& report, const std::vector<std::int32_t>& groupOf,
                                    NameId name, Marks& marks);

/// name -> its direct includes, as far as they are known. With a view, the
/// view's, once each in directive order, of the names of the report.
/// Without one, the reduced includes, and the file itself when it is alone
/// on its cycle (it can only include itself directly); which members of a
/// larger group include which is not known.
std::vector<std::vector<NameId>> directEdges(const Report& report, const View* view);

/// Every name of the report, each after everything its section lists, save
/// members of its own cycle group: by the number of names its section lists,
/// then files on a cycle before others, then bytewise.
std::vector<NameId> dependenciesFirst(const Report& report);

}  // namespace query
