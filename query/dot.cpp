// The dot subcommand: which files and edges the picture holds, the whole
// graph or only what a focus file reaches, or what reaches it, within a
// number of steps. With a view the edges are the view's direct includes;
// without one, the transitive reduction of the report's cycle groups
// (analysis.h) and a ring through each group. dot_picture.h draws them.
// See commands.h.
#include <algorithm>
#include <deque>

#include "analysis.h"
#include "commands.h"
#include "dot_picture.h"
#include "given_names.h"

namespace query {

namespace {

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
  Graph graph{std::vector<std::int64_t>(names, -1), {}};
  std::vector<std::int64_t>& distance = graph.distance;
  std::deque<NameId> queue{focus};
  distance[focus] = 0;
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
        queue.push_back(id);
      }
    }
  }
  for (const Edge& edge : edges) {
    if (distance[edge.from] >= 0 && distance[edge.to] >= 0) {
      graph.edges.push_back(edge);
    }
  }
  return graph;
}

}  // namespace

int dot(const Report& report, const View* view, const DotOptions& options, Output& out, std::string& note) {
  const std::vector<std::vector<NameId>> groups = cycleGroups(report);
  const std::vector<std::int32_t> groupOf = groupNumbers(report, groups);
  PictureOptions picture{options.rankdir, options.maxNodes, options.byDirectory, options.legend, kNoName};
  if (!options.focused) {
    Graph whole{std::vector<std::int64_t>(report.names.size(), -1), allEdges(report, groups, groupOf, view)};
    std::fill(whole.distance.begin(),
              whole.distance.begin() + static_cast<std::ptrdiff_t>(report.reportNames), 0);
    writePicture(report, groupOf, whole, picture, out);
    return 0;
  }
  picture.focus = NameFinder(report, options.currentDirectory).findOne(options.focus);
  if (picture.focus == kNoName) {
    addNote(note, options.focus + " is not in the report");
    return 1;
  }
  writePicture(report, groupOf, focusGraph(report, groups, groupOf, view, picture.focus, options), picture,
               out);
  return 0;
}

}  // namespace query
