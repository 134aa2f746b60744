// Drawing a part of the include graph; see dot_picture.h. The names shown
// become nodes (a file's own, or its directory's), the nodes past the limit
// one node more, and the edges are carried over to the nodes their ends
// became, once each.
#include "dot_picture.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "formats.h"

namespace query {

namespace {

constexpr std::array<const char*, 8> kCycleColours = {"#f4a582", "#92c5de", "#b8e186", "#fdb863",
                                                      "#c2a5cf", "#f1b6da", "#80cdc1", "#dfc27d"};

// The IDs of nodes that are not files hold a line feed, which no name of a
// report can hold: a report is read a line at a time.
constexpr std::string_view kMoreId = "\nmore";

struct Node {
  std::string id;       // the DOT ID: the file's name, or one with a line feed
  std::string cluster;  // the directory whose cluster holds it; "" for the top
  std::string label;    // "" for the ID itself
  std::vector<NameId> members;
  std::int64_t distance = 0;
  std::size_t edges = 0;
};

std::string_view directoryOf(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : name.substr(0, slash);
}

/// The attributes of a file's node.
std::string fileAttributes(const Report& report, const std::vector<std::int32_t>& groupOf, NameId id,
                           NameId focus) {
  std::vector<std::string> attributes;
  if (groupOf[id] >= 0) {
    attributes.emplace_back("style=filled");
    attributes.push_back(std::string("fillcolor=\"") +
                         kCycleColours[static_cast<std::size_t>(groupOf[id]) % kCycleColours.size()] + "\"");
  } else if (!report.hasSection(id)) {
    attributes.emplace_back("style=dashed");
  }
  if (id == focus) {
    attributes.emplace_back("peripheries=2");
  }
  std::string text;
  for (const std::string& attribute : attributes) {
    text += text.empty() ? " [" : ", ";
    text += attribute;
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
    if (options.byDirectory && !directory.empty() && id != options.focus) {
      const auto [at, added] = directoryNode.emplace(directory, nodes.size());
      if (added) {
        Node node;
        node.id = "\n" + std::string(directory) + "/";
        node.label = std::string(directory) + "/";
        node.distance = graph.distance[id];
        nodes.push_back(std::move(node));
      }
      Node& node = nodes[at->second];
      node.members.push_back(id);
      node.distance = std::min(node.distance, graph.distance[id]);
      nodeOf[id] = at->second;
      continue;
    }
    Node node;
    node.id = std::string(name);
    node.cluster = std::string(directory);
    node.members.push_back(id);
    node.distance = graph.distance[id];
    nodeOf[id] = nodes.size();
    nodes.push_back(std::move(node));
  }
  return nodes;
}

/// Past `maxNodes`, the nodes that are not kept become one node "N more",
/// N the files they hold: kept are the nearest to the focus, then those
/// with the most edges, then the first by ID.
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
    return nodes[a].id < nodes[b].id;
  });
  std::vector<bool> kept(nodes.size(), false);
  for (std::size_t k = 0; k + 1 < maxNodes; ++k) {
    kept[order[k]] = true;
  }
  std::vector<Node> limited;
  std::vector<std::size_t> renumber(nodes.size());
  Node more;
  more.id = std::string(kMoreId);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (kept[i]) {
      renumber[i] = limited.size();
      limited.push_back(std::move(nodes[i]));
    } else {
      renumber[i] = SIZE_MAX;
      more.members.insert(more.members.end(), nodes[i].members.begin(), nodes[i].members.end());
    }
  }
  more.label = std::to_string(more.members.size()) + " more";
  for (std::size_t& node : nodeOf) {
    if (node != SIZE_MAX) {
      node = renumber[node] == SIZE_MAX ? limited.size() : renumber[node];
    }
  }
  limited.push_back(std::move(more));
  nodes = std::move(limited);
}

struct NodeEdge {
  std::size_t from;
  std::size_t to;
  bool red;
};

/// The edges between nodes, once each in the order first met; an edge
/// inside a folded node is left out, and only one between two files is red.
std::vector<NodeEdge> nodeEdges(const Graph& graph, const std::vector<Node>& nodes,
                                const std::vector<std::size_t>& nodeOf,
                                const std::vector<std::int32_t>& groupOf) {
  std::vector<NodeEdge> edges;
  std::set<std::pair<std::size_t, std::size_t>> seen;
  for (const Edge& edge : graph.edges) {
    const std::size_t from = nodeOf[edge.from];
    const std::size_t to = nodeOf[edge.to];
    const bool files = nodes[from].members.size() == 1 && nodes[from].label.empty() &&
                       nodes[to].members.size() == 1 && nodes[to].label.empty();
    if ((from == to && !files) || !seen.emplace(from, to).second) {
      continue;
    }
    edges.push_back({from, to, files && edge.inGroup && groupOf[edge.from] >= 0});
  }
  return edges;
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
  for (const Edge& edge : graph.edges) {
    ++nodes[nodeOf[edge.from]].edges;
    ++nodes[nodeOf[edge.to]].edges;
  }
  limitNodes(nodes, nodeOf, options.maxNodes);
  std::string text = "digraph includes {\n  node [shape=box];\n";
  if (!options.rankdir.empty()) {
    text += "  rankdir=" + options.rankdir + ";\n";
  }
  // File nodes by directory, each directory a cluster; the other nodes at the top.
  std::map<std::string_view, std::vector<std::size_t>> byCluster;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    byCluster[nodes[i].label.empty() ? std::string_view(nodes[i].cluster) : std::string_view{}].push_back(i);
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
      const Node& node = nodes[i];
      text += top ? "  " : "    ";
      appendDotString(text, node.id);
      if (node.label.empty()) {
        text += fileAttributes(report, groupOf, node.members.front(), options.focus);
      } else {
        text += " [label=";
        appendDotString(text, node.label);
        text += node.id == kMoreId ? ", style=dotted]" : ", shape=folder]";
      }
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
  for (const NodeEdge& edge : nodeEdges(graph, nodes, nodeOf, groupOf)) {
    text += "  ";
    appendDotString(text, nodes[edge.from].id);
    text += " -> ";
    appendDotString(text, nodes[edge.to].id);
    text += edge.red ? " [color=red];\n" : ";\n";
    out.write(text);
    text.clear();
  }
  out.write(text + "}\n");
}

}  // namespace query
