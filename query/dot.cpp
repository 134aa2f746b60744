// The dot subcommand: the include graph in Graphviz's DOT language, files
// in a `cluster` subgraph for each directory, the members of each cycle
// group filled with one colour, and optionally only what a focus file
// reaches, or what reaches it, within a number of steps. With a view the
// edges are the view's direct includes; without one, the transitive
// reduction of the report's cycle groups (analysis.h) and a ring through
// each group. See commands.h.
#include <algorithm>
#include <array>
#include <deque>
#include <map>

#include "analysis.h"
#include "commands.h"
#include "formats.h"

namespace query {

namespace {

constexpr std::array<const char*, 8> kCycleColours = {"#f4a582", "#92c5de", "#b8e186", "#fdb863",
                                                      "#c2a5cf", "#f1b6da", "#80cdc1", "#dfc27d"};

struct Edge {
  NameId from;
  NameId to;
  bool inGroup;  // between two members of one cycle group
};

/// The edges that leave `from`. With a view, its direct includes, once
/// each; without one, its reduced includes and, for a member of a cycle
/// group, the edge to the next member in the report's order (a ring).
void edgesFrom(const Report& report, const std::vector<std::vector<NameId>>& groups,
               const std::vector<std::int32_t>& groupOf, const View* view, NameId from, Marks& marks,
               std::vector<Edge>& edges) {
  const std::int32_t own = groupOf[from];
  if (view != nullptr) {
    marks.next();
    for (const NameId to : view->includes(from)) {
      if (to < report.reportNames && !marks.has(to)) {
        marks.set(to);
        edges.push_back({from, to, own >= 0 && groupOf[to] == own});
      }
    }
    return;
  }
  for (const NameId to : reducedIncludes(report, groupOf, from, marks)) {
    edges.push_back({from, to, false});
  }
  if (own >= 0) {
    const auto& group = groups[static_cast<std::size_t>(own)];
    const std::size_t at =
        static_cast<std::size_t>(std::find(group.begin(), group.end(), from) - group.begin());
    edges.push_back({from, group[(at + 1) % group.size()], true});
  }
}

struct Graph {
  std::vector<bool> shown;
  std::vector<Edge> edges;
};

/// Every edge of the picture: by the file it leaves, in the report's order
/// of sections, the red ones inside cycle groups last.
std::vector<Edge> allEdges(const Report& report, const std::vector<std::vector<NameId>>& groups,
                           const std::vector<std::int32_t>& groupOf, const View* view) {
  std::vector<Edge> edges;
  Marks marks(report.names.size());
  for (SectionId s = 0; s < report.sections(); ++s) {
    edgesFrom(report, groups, groupOf, view, report.sectionFile[s], marks, edges);
  }
  if (view != nullptr) {
    // A file without a section may still have direct includes in the view.
    for (NameId id = 0; id < report.reportNames; ++id) {
      if (!report.hasSection(id)) {
        edgesFrom(report, groups, groupOf, view, id, marks, edges);
      }
    }
  }
  // The red edges inside cycle groups after the others.
  std::stable_partition(edges.begin(), edges.end(), [](const Edge& edge) { return !edge.inGroup; });
  return edges;
}

/// What is within `depth` steps of the focus along the picture's edges (or
/// against them), with the edges between what is shown. Without a view, a
/// step also goes from a member of a cycle group to every other member.
Graph focusGraph(const Report& report, const std::vector<std::vector<NameId>>& groups,
                 const std::vector<std::int32_t>& groupOf, const View* view, NameId focus,
                 const DotOptions& options) {
  const std::size_t names = report.names.size();
  const std::vector<Edge> edges = allEdges(report, groups, groupOf, view);
  std::vector<std::vector<NameId>> next(names);
  for (const Edge& edge : edges) {
    if (options.includers) {
      next[edge.to].push_back(edge.from);
    } else {
      next[edge.from].push_back(edge.to);
    }
  }
  Graph graph{std::vector<bool>(names, false), {}};
  std::vector<std::int64_t> distance(names, -1);
  std::deque<NameId> queue{focus};
  distance[focus] = 0;
  graph.shown[focus] = true;
  while (!queue.empty()) {
    const NameId at = queue.front();
    queue.pop_front();
    if (options.depth >= 0 && distance[at] >= options.depth) {
      continue;
    }
    std::vector<NameId> steps = next[at];
    if (view == nullptr && groupOf[at] >= 0) {
      const auto& group = groups[static_cast<std::size_t>(groupOf[at])];
      steps.insert(steps.end(), group.begin(), group.end());
    }
    for (const NameId id : steps) {
      if (distance[id] < 0) {
        distance[id] = distance[at] + 1;
        graph.shown[id] = true;
        queue.push_back(id);
      }
    }
  }
  for (const Edge& edge : edges) {
    if (graph.shown[edge.from] && graph.shown[edge.to]) {
      graph.edges.push_back(edge);
    }
  }
  return graph;
}

void appendNode(std::string& text, const Report& report, const std::vector<std::int32_t>& groupOf, NameId id,
                const char* indent) {
  text += indent;
  appendDotString(text, report.names.name(id));
  if (groupOf[id] >= 0) {
    text += " [style=filled, fillcolor=\"";
    text += kCycleColours[static_cast<std::size_t>(groupOf[id]) % kCycleColours.size()];
    text += "\"]";
  } else if (!report.hasSection(id)) {
    text += " [style=dashed]";
  }
  text += ";\n";
}

void writeGraph(const Report& report, const std::vector<std::int32_t>& groupOf, const Graph& graph,
                Output& out) {
  // Nodes by directory, each directory a cluster; names without one at the top.
  std::map<std::string_view, std::vector<NameId>> byDirectory;
  for (NameId id = 0; id < report.names.size(); ++id) {
    if (graph.shown[id]) {
      const std::string_view name = report.names.name(id);
      const std::size_t slash = name.rfind('/');
      byDirectory[slash == std::string_view::npos ? std::string_view{} : name.substr(0, slash)].push_back(id);
    }
  }
  std::string text = "digraph includes {\n  node [shape=box];\n";
  std::size_t cluster = 0;
  for (const auto& [directory, ids] : byDirectory) {
    const bool top = directory.empty();
    if (!top) {
      text += "  subgraph cluster_" + std::to_string(cluster++) + " {\n    label=";
      appendDotString(text, directory);
      text += ";\n";
    }
    for (const NameId id : ids) {
      appendNode(text, report, groupOf, id, top ? "  " : "    ");
    }
    if (!top) {
      text += "  }\n";
    }
    out.write(text);
    text.clear();
  }
  for (const Edge& edge : graph.edges) {
    text += "  ";
    appendDotString(text, report.names.name(edge.from));
    text += " -> ";
    appendDotString(text, report.names.name(edge.to));
    text += edge.inGroup && groupOf[edge.from] >= 0 ? " [color=red];\n" : ";\n";
    out.write(text);
    text.clear();
  }
  out.write("}\n");
}

}  // namespace

int dot(const Report& report, const View* view, const DotOptions& options, Output& out, std::string& note) {
  const std::vector<std::vector<NameId>> groups = cycleGroups(report);
  const std::vector<std::int32_t> groupOf = groupNumbers(report, groups);
  if (!options.focused) {
    Graph whole{std::vector<bool>(report.names.size(), false), allEdges(report, groups, groupOf, view)};
    std::fill(whole.shown.begin(), whole.shown.begin() + static_cast<std::ptrdiff_t>(report.reportNames),
              true);
    writeGraph(report, groupOf, whole, out);
    return 0;
  }
  const NameId focus = NameFinder(report, options.currentDirectory).findOne(options.focus);
  if (focus == kNoName) {
    addNote(note, options.focus + " is not in the report");
    return 1;
  }
  writeGraph(report, groupOf, focusGraph(report, groups, groupOf, view, focus, options), out);
  return 0;
}

}  // namespace query
