// What a view made by incdeps-view, or the records of incdeps-tree, know beyond a report: the direct
// includes of every file in directive order, and every file's size. Both
// come from the view's directory `.incdeps/`, or the directory given to
// `incdeps-tree --records`:
//
// - `includes`: fields each ended by a NUL byte; the first is
//   `incdeps-view includes 1`, then records of three fields: the
//   includer's tree path, the name as its directive writes it, and the tree
//   path of the file it resolves to or an empty field when none is known.
// - `files`: the first field `incdeps-view files 1`, then records of two
//   fields: a tree path and its size in bytes, in decimal.
//
// Names are added to the report's NameIndex, so that a view's path and the
// report's name of one file are one number. An include that resolves to no
// file is an edge to the name as written, which is the name the report
// lists for it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "report.h"

namespace query {

struct View {
  std::vector<std::size_t> directStart;  // name i includes direct[directStart[i], directStart[i + 1])
  std::vector<NameId> direct;
  std::vector<std::int64_t> size;  // name -> bytes, or -1 when the view has no size

  [[nodiscard]] std::span<const NameId> includes(NameId name) const {
    if (name + 1 >= directStart.size()) {
      return {};
    }
    return {direct.data() + directStart[name], direct.data() + directStart[name + 1]};
  }
  [[nodiscard]] std::int64_t sizeOf(NameId name) const { return name < size.size() ? size[name] : -1; }
};

/// Reads the view in directory `dir` into `view`, adding its names to
/// `report` (which keeps its sections). Returns "" or what is wrong, naming
/// the file and the record.
std::string readView(const std::string& dir, Report& report, View& view);

/// The same for the two record files themselves, `dir`/includes and
/// `dir`/files, as `incdeps-tree --records DIR` writes them.
std::string readRecordsIn(const std::string& dir, Report& report, View& view);

/// Adds `name` to the report's names, with no section when it is new.
NameId addToReport(Report& report, std::string_view name);

}  // namespace query
