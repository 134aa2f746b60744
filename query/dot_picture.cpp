// Drawing a part of the include graph; see dot_picture.h. The names shown
// become nodes (a file's own, or its directory's), the nodes past the limit
// one node more, and the edges are carried over to the nodes their ends
// became, once each.
#include "dot_picture.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "formats.h"

namespace query {

namespace {

constexpr std::array<const char*, 8> kCycleColours = {"#f4a582", "#92c5de", "#b8e186", "#fdb863",
                                                      "#c2a5cf", "#f1b6da", "#80cdc1", "#dfc27d"};

// The IDs of nodes that are not files hold a line feed, which no name of a
// report can hold: a report is read a line at a time.
constexpr std::string_view kMoreId = "\nmore";

enum class Kind { kFile, kDirectory, kMore };

struct Node {
  Kind kind = Kind::kFile;
  std::string_view name;   // the file's name, or the directory's
  NameId first = kNoName;  // a file it holds
  std::size_t files = 0;
  std::int64_t distance = 0;
  std::size_t edges = 0;
};

std::string_view directoryOf(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : name.substr(0, slash);
}

/// The DOT ID of `node`, quoted.
void appendId(std::string& text, const Node& node) {
  if (node.kind == Kind::kFile) {
    appendDotString(text, node.name);
  } else if (node.kind == Kind::kDirectory) {
    appendDotString(text, "\n" + std::string(node.name) + "/");
  } else {
    appendDotString(text, kMoreId);
  }
}

/// The attributes of `node`: for a file, its colour or dashes and the
/// focus's border; for the others, their label and shape.
std::string attributes(const Report& report, const std::vector<std::int32_t>& groupOf, const Node& node,
                       NameId focus) {
  if (node.kind == Kind::kDirectory) {
    std::string text = " [label=";
    appendDotString(text, std::string(node.name) + "/");
    return text + ", shape=folder]";
  }
  if (node.kind == Kind::kMore) {
    return " [label=\"" + std::to_string(node.files) + " more\", style=dotted]";
  }
  std::vector<std::string> parts;
  const NameId id = node.first;
  if (groupOf[id] >= 0) {
    parts.emplace_back("style=filled");
    parts.push_back(std::string("fillcolor=\"") +
                    kCycleColours[static_cast<std::size_t>(groupOf[id]) % kCycleColours.size()] + "\"");
  } else if (!report.hasSection(id)) {
    parts.emplace_back("style=dashed");
  }
  if (id == focus) {
    parts.emplace_back("peripheries=2");
  }
  std::string text;
  for (const std::string& part : parts) {
    text += text.empty() ? " [" : ", ";
    text += part;
  }
  return text.empty() ? text : text + "]";
}

/// The nodes of the names shown, a file's own or with `byDirectory` its
/// directory's (the focus keeps its own); `nodeOf` maps each name to its node.
std::vector<Node> makeNodes(const Report& report, const Graph& graph, const PictureOptions& options,
                            std::vector<std::size_t>& nodeOf) {
  std::vector<Node> nodes;
  std::map<std::string_view, std::size_t> directoryNode;
  nodeOf.assign(graph.distance.size(), SIZE_MAX);
  for (NameId id = 0; id < graph.distance.size(); ++id) {
    if (graph.distance[id] < 0) {
      continue;
    }
    const std::string_view name = report.names.name(id);
    const std::string_view directory = directoryOf(name);
    std::size_t at = nodes.size();
    if (options.byDirectory && !directory.empty() && id != options.focus) {
      const auto [found, added] = directoryNode.emplace(directory, nodes.size());
      at = found->second;
      if (added) {
        nodes.push_back({Kind::kDirectory, directory, id, 0, graph.distance[id], 0});
      }
    } else {
      nodes.push_back({Kind::kFile, name, id, 0, graph.distance[id], 0});
    }
    ++nodes[at].files;
    nodes[at].distance = std::min(nodes[at].distance, graph.distance[id]);
    nodeOf[id] = at;
  }
  return nodes;
}

/// The ID a node is sorted by among those of one distance and edge count.
std::string_view sortName(const Node& node) { return node.name; }

/// Past `maxNodes`, the nodes that are not kept become one node "N more",
/// N the files they hold: kept are the nearest to the focus, then those
/// with the most edges, then the first by name.
void limitNodes(std::vector<Node>& nodes, std::vector<std::size_t>& nodeOf, std::size_t maxNodes) {
  if (maxNodes == 0 || nodes.size() <= maxNodes) {
    return;
  }
  std::vector<std::size_t> order(nodes.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  std::sort(order.begin(), order.end(), [&nodes](std::size_t a, std::size_t b) {
    if (nodes[a].distance != nodes[b].distance) {
      return nodes[a].distance < nodes[b].distance;
    }
    if (nodes[a].edges != nodes[b].edges) {
      return nodes[a].edges > nodes[b].edges;
    }
    return sortName(nodes[a]) < sortName(nodes[b]);
  });
  std::vector<bool> kept(nodes.size(), false);
  for (std::size_t k = 0; k + 1 < maxNodes; ++k) {
    kept[order[k]] = true;
  }
  std::vector<Node> limited;
  std::vector<std::size_t> renumber(nodes.size(), SIZE_MAX);
  Node more{Kind::kMore, {}, kNoName, 0, 0, 0};
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (kept[i]) {
      renumber[i] = limited.size();
      limited.push_back(nodes[i]);
    } else {
      more.files += nodes[i].files;
    }
  }
  for (std::size_t& node : nodeOf) {
    if (node != SIZE_MAX) {
      node = renumber[node] == SIZE_MAX ? limited.size() : renumber[node];
    }
  }
  limited.push_back(more);
  nodes = std::move(limited);
}

/// Writes the edges between nodes in the order first met. When files were
/// folded into other nodes, each edge is drawn once and one inside a folded
/// node not at all; only an edge between two files is red.
void writeEdges(const Graph& graph, const std::vector<Node>& nodes, const std::vector<std::size_t>& nodeOf,
                const std::vector<std::int32_t>& groupOf, bool folded, std::string& text, Output& out) {
  std::unordered_set<std::uint64_t> seen;
  for (const Edge& edge : graph.edges) {
    const std::size_t from = nodeOf[edge.from];
    const std::size_t to = nodeOf[edge.to];
    const bool files = nodes[from].kind == Kind::kFile && nodes[to].kind == Kind::kFile;
    if (folded && ((from == to && !files) || !seen.insert(std::uint64_t{from} * nodes.size() + to).second)) {
      continue;
    }
    text += "  ";
    appendId(text, nodes[from]);
    text += " -> ";
    appendId(text, nodes[to]);
    text += files && edge.inGroup && groupOf[edge.from] >= 0 ? " [color=red];\n" : ";\n";
    if (text.size() >= 1 << 16) {
      out.write(text);
      text.clear();
    }
  }
}

void appendLegend(std::string& text, bool focused) {
  text +=
      "  subgraph cluster_legend {\n    label=\"legend\";\n"
      "    \"\\nlegend read\" [label=\"a file with a section\"];\n"
      "    \"\\nlegend unread\" [label=\"a name without one\", style=dashed];\n"
      "    \"\\nlegend cycle\" [label=\"a cycle group (a colour each)\", style=filled, "
      "fillcolor=\"#f4a582\"];\n";
  if (focused) {
    text += "    \"\\nlegend focus\" [label=\"the focus\", peripheries=2];\n";
  }
  text +=
      "    \"\\nlegend read\" -> \"\\nlegend unread\" [label=\"includes\"];\n"
      "    \"\\nlegend cycle\" -> \"\\nlegend cycle\" [label=\"inside a group\", color=red];\n  }\n";
}

}  // namespace

void writePicture(const Report& report, const std::vector<std::int32_t>& groupOf, const Graph& graph,
                  const PictureOptions& options, Output& out) {
  std::vector<std::size_t> nodeOf;
  std::vector<Node> nodes = makeNodes(report, graph, options, nodeOf);
  const bool limited = options.maxNodes != 0 && nodes.size() > options.maxNodes;
  if (limited) {
    for (const Edge& edge : graph.edges) {
      ++nodes[nodeOf[edge.from]].edges;
      ++nodes[nodeOf[edge.to]].edges;
    }
    limitNodes(nodes, nodeOf, options.maxNodes);
  }
  std::string text = "digraph includes {\n  node [shape=box];\n";
  if (!options.rankdir.empty()) {
    text += "  rankdir=" + options.rankdir + ";\n";
  }
  // File nodes by directory, each directory a cluster; the other nodes at the top.
  std::map<std::string_view, std::vector<std::size_t>> byCluster;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    byCluster[nodes[i].kind == Kind::kFile ? directoryOf(nodes[i].name) : std::string_view{}].push_back(i);
  }
  std::size_t cluster = 0;
  for (const auto& [directory, members] : byCluster) {
    const bool top = directory.empty();
    if (!top) {
      text += "  subgraph cluster_" + std::to_string(cluster++) + " {\n    label=";
      appendDotString(text, directory);
      text += ";\n";
    }
    for (const std::size_t i : members) {
      text += top ? "  " : "    ";
      appendId(text, nodes[i]);
      text += attributes(report, groupOf, nodes[i], options.focus);
      text += ";\n";
    }
    if (!top) {
      text += "  }\n";
    }
    out.write(text);
    text.clear();
  }
  if (options.legend) {
    appendLegend(text, options.focus != kNoName);
  }
  writeEdges(graph, nodes, nodeOf, groupOf, options.byDirectory || limited, text, out);
  out.write(text + "}\n");
}

}  // namespace query
