// Writing the report's sections; see report_sections.h.
//
// Each section is written where the report's bytes go, with nothing held in
// between: its header, then its entries as runs of the entry text that the
// printer laid out once (a long run goes to the output as it stands), then
// the empty line. A set that only this section needs is gathered just before
// it is written, in the set maker's own accumulator.
#include "report_sections.h"

#include <cstddef>
#include <cstdint>

#include "output.h"

namespace incdeps {
namespace {

/// Writes the section of the file at `position`.
void printSection(Output& out, const Sections& sections, std::size_t position) {
  const Index file = sections.fileAt[position];
  const auto f = static_cast<std::size_t>(file);
  out.write("File ");
  out.write(sections.names[f]);
  out.write(" includes: \n");
  const auto c = static_cast<std::size_t>(sections.componentOf[f]);
  if (sections.gathered[c]) {
    sections.printer.printGathered(out, sections.reach.gatherFile(file));
  } else {
    const SetFamily& reach = sections.reach.family();
    sections.printer.printSet(out, reach, reach.setOf[c]);
  }
  out.write("\n");
}

}  // namespace

void printSections(Output& out, const Sections& sections) {
  for (std::size_t p = 0; p < sections.fileAt.size(); ++p) {
    if (sections.opened[static_cast<std::size_t>(sections.fileAt[p])]) {
      if (out.failed()) {
        return;
      }
      printSection(out, sections, p);
    }
  }
}

}  // namespace incdeps
