// Writing the report's sections, side by side on a few threads when there
// are many: each thread gathers and lays out a batch of consecutive
// sections in a buffer of its own, and the batches are written in order.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "file_index.h"
#include "reach_sets.h"
#include "section_batching.h"
#include "section_printer.h"

class Output;

namespace incdeps {

/// What the sections are made of. Only opened files have a section; a
/// file's entries are the set of its component in `reach`, or, where
/// `gathered` marks the component, the set gathered for the file when its
/// section is printed. Nothing of it may change while sections are printed.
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
/// its entry lines and "\n"; stops early once `out` has failed. The bytes
/// are those of printing the sections one after another, whatever the
/// batching and however many threads there are. An exception thrown while
/// printing (running out of memory) ends the printing and is thrown again
/// here, after every thread has stopped.
void printSections(Output& out, const Sections& sections, const SectionBatching& batching);

}  // namespace incdeps
