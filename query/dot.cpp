// The dot subcommand: the include graph in Graphviz's DOT language, as the
// transitive reduction of the report's cycle groups (analysis.h), files in
// a `cluster` subgraph for each directory, the members of each cycle group
// filled with one colour, and optionally only what a focus file reaches,
// or what reaches it, within a number of steps. See commands.h.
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

/// The edges inside cycle group `group`: the view's direct includes between
/// its members when there is a view, else a ring through them in order.
void groupEdges(const std::vector<NameId>& group, const std::vector<std::int32_t>& groupOf, const View* view,
                std::vector<Edge>& edges) {
  if (view != nullptr) {
    for (const NameId from : group) {
      for (const NameId to : view->includes(from)) {
        if (groupOf[to] == groupOf[from]) {
          edges.push_back({from, to, true});
        }
      }
    }
    return;
  }
  for (std::size_t i = 0; i < group.size(); ++i) {
    edges.push_back({group[i], group[(i + 1) % group.size()], true});
  }
}

/// The targets of the reduced include `from` -> `to`. Without a view, `to`
/// itself. With one, the members of `to`'s cycle group (or `to`) that
/// `from` includes directly; none when `from` is on a cycle and another
/// member makes the include; `to` when the view and the report disagree.
std::vector<NameId> targets(const View* view, const std::vector<std::int32_t>& groupOf, NameId from,
                            NameId to) {
  if (view == nullptr) {
    return {to};
  }
  std::vector<NameId> found;
  const std::int32_t group = groupOf[to];
  for (const NameId direct : view->includes(from)) {
    if (direct == to || (group >= 0 && groupOf[direct] == group)) {
      found.push_back(direct);
    }
  }
  if (found.empty() && groupOf[from] < 0) {
    found.push_back(to);
  }
  return found;
}

/// The reduced includes of `from`, mapped to their targets.
std::vector<NameId> pictured(const Report& report, const View* view, const std::vector<std::int32_t>& groupOf,
                             NameId from, Marks& marks) {
  std::vector<NameId> out;
  for (const NameId to : reducedIncludes(report, groupOf, from, marks)) {
    for (const NameId target : targets(view, groupOf, from, to)) {
      out.push_back(target);
    }
  }
  return out;
}

struct Graph {
  std::vector<bool> shown;
  std::vector<Edge> edges;
};

/// Every name, and every reduced include and group edge.
Graph wholeGraph(const Report& report, const std::vector<std::vector<NameId>>& groups,
                 const std::vector<std::int32_t>& groupOf, const View* view) {
  Graph graph{std::vector<bool>(report.names.size(), true), {}};
  Marks marks(report.names.size());
  for (SectionId s = 0; s < report.sections(); ++s) {
    const NameId from = report.sectionFile[s];
    for (const NameId to : pictured(report, view, groupOf, from, marks)) {
      graph.edges.push_back({from, to, false});
    }
  }
  for (const auto& group : groups) {
    groupEdges(group, groupOf, view, graph.edges);
  }
  return graph;
}

/// What is within `depth` steps of the focus along reduced includes (or
/// against them), with the edges between what is shown.
Graph focusGraph(const Report& report, const std::vector<std::vector<NameId>>& groups,
                 const std::vector<std::int32_t>& groupOf, const View* view, NameId focus,
                 const DotOptions& options) {
  const std::size_t names = report.names.size();
  Marks marks(names);
  // The reduced includes of every file, or of the shown ones as they are met.
  std::vector<std::vector<NameId>> reduced(names);
  std::vector<bool> done(names, false);
  auto reducedOf = [&](NameId id) -> const std::vector<NameId>& {
    if (!done[id]) {
      reduced[id] = pictured(report, view, groupOf, id, marks);
      done[id] = true;
    }
    return reduced[id];
  };
  std::vector<std::vector<NameId>> includers;
  if (options.includers) {
    includers.resize(names);
    for (SectionId s = 0; s < report.sections(); ++s) {
      const NameId from = report.sectionFile[s];
      for (const NameId to : reducedOf(from)) {
        includers[to].push_back(from);
      }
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
    std::vector<NameId> next = options.includers ? includers[at] : reducedOf(at);
    if (groupOf[at] >= 0) {
      const auto& group = groups[static_cast<std::size_t>(groupOf[at])];
      next.insert(next.end(), group.begin(), group.end());
    }
    for (const NameId id : next) {
      if (distance[id] < 0) {
        distance[id] = distance[at] + 1;
        graph.shown[id] = true;
        queue.push_back(id);
      }
    }
  }
  for (NameId from = 0; from < names; ++from) {
    if (graph.shown[from] && report.hasSection(from)) {
      for (const NameId to : reducedOf(from)) {
        if (graph.shown[to]) {
          graph.edges.push_back({from, to, false});
        }
      }
    }
  }
  for (const auto& group : groups) {
    std::vector<Edge> inside;
    groupEdges(group, groupOf, view, inside);
    for (const Edge& edge : inside) {
      if (graph.shown[edge.from] && graph.shown[edge.to]) {
        graph.edges.push_back(edge);
      }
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
  if (options.focus.empty()) {
    writeGraph(report, groupOf, wholeGraph(report, groups, groupOf, view), out);
    return 0;
  }
  const NameId focus = report.names.find(options.focus);
  if (focus == kNoName) {
    note = options.focus + " is not in the report";
    return 1;
  }
  writeGraph(report, groupOf, focusGraph(report, groups, groupOf, view, focus, options), out);
  return 0;
}

}  // namespace query
