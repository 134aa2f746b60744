// The names given on the command line, matched with the report's names.
//
// A name is first looked up as written. When the report has no such name,
// its tree form is: the same path with `.` parts and repeated or trailing
// slashes dropped, and an absolute path inside the current directory made
// relative to it (`./src/util.h`, `src//util.h` and `$PWD/src/util.h` are
// all `src/util.h`). Every name of the report whose own tree form is that
// one is meant, so that a report made of `./a.c` still answers for `a.c`.
// A `..` part is kept as written: through a symbolic link it may lead
// elsewhere, so no two spellings that differ there are taken as one file.
// The same forms decide whether a name lies under a directory given with
// --under or --exclude.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "report.h"

namespace query {

/// The tree form of `name` where the current directory is `currentDirectory`
/// (an absolute path, or "" when unknown).
std::string treeForm(std::string_view name, std::string_view currentDirectory);

/// Whether `name`'s tree form is `directory`'s or lies under it.
bool isUnder(std::string_view name, std::string_view directory, std::string_view currentDirectory);

/// Which names an answer keeps: those under one of `under` (all when it is
/// empty) and under none of `exclude`.
struct PathFilter {
  std::vector<std::string> under;
  std::vector<std::string> exclude;
  std::string currentDirectory;
  [[nodiscard]] bool keeps(std::string_view name) const;
};

/// Finds given names among the report's names; see the top of this file.
class NameFinder {
 public:
  NameFinder(const Report& report, std::string currentDirectory);
  /// The report's names that `given` means: the name itself when the
  /// report has it, else every name of the same tree form; none when no
  /// name of the report is meant.
  [[nodiscard]] std::vector<NameId> find(std::string_view given) const;
  /// The first of find(given), or kNoName.
  [[nodiscard]] NameId findOne(std::string_view given) const;

 private:
  const Report& report_;
  std::string currentDirectory_;
  // The report's names whose tree form is not the name itself, by that form;
  // made when first needed.
  mutable bool indexed_ = false;
  mutable std::multimap<std::string, NameId> byForm_;
};

}  // namespace query
