// Writing the report's sections, one after another in report order, straight
// into the report's output buffer.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "file_index.h"
#include "reach_sets.h"
#include "section_printer.h"

class Output;

namespace incdeps {

/// What the sections are made of. Only opened files have a section; a
/// file's entries are the set of its component in `reach`, or, where
/// `gathered` marks the component, the set gathered for the file when its
/// section is printed.
struct Sections {
  const std::vector<Index>& fileAt;         // the files in final order
  const std::vector<bool>& opened;          // by file
  std::span<const std::string_view> names;  // by file
  const std::vector<Index>& componentOf;    // by file
  const std::vector<bool>& gathered;        // by component
  SetMaker& reach;
  const SectionPrinter& printer;
};

/// Writes, for every opened file in final order, "File <name> includes: \n",
/// its entry lines and "\n"; stops early once `out` has failed, since
/// nothing more would reach the reader.
void printSections(Output& out, const Sections& sections);

}  // namespace incdeps
