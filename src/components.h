// The strongly connected components of the include graph: the groups of
// files that include each other, directly or indirectly. All files of one
// component reach the same files, so the report's sets are made per
// component.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "file_index.h"
#include "include_edges.h"

namespace incdeps {

/// Strongly connected components, numbered so that a component that reaches
/// another has the larger number (Tarjan's order of completion).
struct Components {
  std::vector<Index> of;             // file -> component
  std::vector<std::uint32_t> start;  // component -> first member in `members`
  std::vector<Index> members;        // files grouped by component, ascending
  std::vector<bool> onCycle;         // component reaches itself

  [[nodiscard]] std::size_t count() const { return start.size() - 1; }
};

/// The components of the graph of `fileCount` files whose edges are
/// `adjacency`. Linear in the files and edges, without recursion: memory, not
/// the machine stack, bounds the depth of an include chain. A caller may rely
/// on: a component reaches only components with smaller numbers (and itself);
/// members ascend within a component; onCycle is true exactly for a component
/// of several files or of one file that includes itself.
Components findComponents(const Adjacency& adjacency, std::size_t fileCount);

}  // namespace incdeps
