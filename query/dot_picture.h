// Drawing a part of the include graph in Graphviz's DOT: the files shown
// and the edges among them in, the text out. Each file is a box in a
// `cluster` subgraph for its directory; the members of each cycle group
// are filled with one colour, the names without a section dashed and the
// focus drawn with a double border. Options fold the picture so that it
// scales: every file of a directory as one node, and past a number of
// nodes the rest as one node "N more", the nodes nearest the focus and
// then those with the most edges kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "output.h"
#include "report.h"

namespace query {

struct Edge {
  NameId from;
  NameId to;
  bool inGroup;  // between two members of one cycle group: drawn red
};

/// What is drawn: name -> its steps from the focus (0 for every name of a
/// whole graph), or -1 when it is not shown; and the edges among them.
struct Graph {
  std::vector<std::int64_t> distance;
  std::vector<Edge> edges;
};

struct PictureOptions {
  std::string rankdir;       // TB, LR, BT or RL; empty: Graphviz's own (TB)
  std::size_t maxNodes = 0;  // 0: no limit
  bool byDirectory = false;  // a node for each directory, in place of its files
  bool legend = false;       // a cluster that says what the colours and lines mean
  NameId focus = kNoName;
};

/// Writes `graph` as a DOT digraph; `groupOf` gives each name's cycle
/// group or -1.
void writePicture(const Report& report, const std::vector<std::int32_t>& groupOf, const Graph& graph,
                  const PictureOptions& options, Output& out);

}  // namespace query
