// Strongly connected components; see components.h.
//
// Tarjan's algorithm, with the depth-first search kept in a vector of frames
// (a file and its next edge) instead of the call stack. A file's `low` is
// the smallest visiting order reachable from it through the search tree and
// one edge to a file still on the stack; a file whose low equals its own
// order is the root of a component, and the files above it on the stack are
// its members. A component is completed only after every component that it
// reaches, so numbering components in order of completion gives a reaching
// component the larger number. The members are then grouped by counting
// (start[c] ends up at the first member of c), filled from the last file
// down so that each group ascends.
#include "components.h"

#include <algorithm>
#include <limits>

namespace incdeps {

Components findComponents(const Adjacency& adjacency, std::size_t fileCount) {
  // A file's visiting order while it is on the stack; kDone once its
  // component is complete, which leaves every later `low` as it is, so that
  // an edge needs no separate test of whether its target is on the stack.
  constexpr Index kUnvisited = -1;
  constexpr Index kDone = std::numeric_limits<Index>::max();
  std::vector<Index> order(fileCount, kUnvisited);
  std::vector<Index> low(fileCount, 0);
  std::vector<unsigned char> includesItself(fileCount, 0);
  std::vector<Index> stack;
  struct Frame {
    Index file;
    const Index* nextEdge;
  };
  std::vector<Frame> frames;

  Components components;
  components.of.assign(fileCount, 0);
  Index visited = 0;
  Index componentCount = 0;
  auto visit = [&](Index v) {
    const auto vi = static_cast<std::size_t>(v);
    order[vi] = low[vi] = visited++;
    stack.push_back(v);
    frames.push_back({v, adjacency.begin(v)});
  };

  for (Index root = 0; root < static_cast<Index>(fileCount); ++root) {
    if (order[static_cast<std::size_t>(root)] != kUnvisited) {
      continue;
    }
    visit(root);
    while (!frames.empty()) {
      Frame& frame = frames.back();
      const Index v = frame.file;
      const auto vi = static_cast<std::size_t>(v);
      // The edges to files already visited only lower `low`: they are
      // taken in one tight loop, up to the next file not yet visited.
      const Index* edge = frame.nextEdge;
      const Index* const end = adjacency.end(v);
      Index lowest = low[vi];
      unsigned char itself = 0;
      for (; edge != end; ++edge) {
        const Index seen = order[static_cast<std::size_t>(*edge)];
        if (seen == kUnvisited) {
          break;
        }
        lowest = std::min(lowest, seen);
        itself |= static_cast<unsigned char>(*edge == v);
      }
      low[vi] = lowest;
      includesItself[vi] |= itself;
      if (edge != end) {
        frame.nextEdge = edge + 1;
        visit(*edge);  // invalidates `frame`
        continue;
      }
      frames.pop_back();
      if (low[vi] == order[vi]) {
        Index member = 0;
        do {
          member = stack.back();
          stack.pop_back();
          order[static_cast<std::size_t>(member)] = kDone;
          components.of[static_cast<std::size_t>(member)] = componentCount;
        } while (member != v);
        ++componentCount;
      }
      if (!frames.empty()) {
        const auto parent = static_cast<std::size_t>(frames.back().file);
        low[parent] = std::min(low[parent], low[vi]);
      }
    }
  }

  // Files number fewer than 2^31, so 32 bits hold every start.
  const auto count = static_cast<std::size_t>(componentCount);
  components.start.assign(count + 1, 0);
  for (const Index c : components.of) {
    ++components.start[static_cast<std::size_t>(c)];
  }
  // start[c] becomes the end of c's members; filling backwards moves it to
  // their start, and keeps them ascending.
  for (std::size_t c = 1; c <= count; ++c) {
    components.start[c] += components.start[c - 1];
  }
  components.members.resize(fileCount);
  for (std::size_t v = fileCount; v-- > 0;) {
    components.members[--components.start[static_cast<std::size_t>(components.of[v])]] =
        static_cast<Index>(v);
  }
  components.onCycle.assign(count, false);
  for (std::size_t c = 0; c < count; ++c) {
    components.onCycle[c] = components.start[c + 1] - components.start[c] > 1;
  }
  for (std::size_t v = 0; v < fileCount; ++v) {
    if (includesItself[v] != 0) {
      components.onCycle[static_cast<std::size_t>(components.of[v])] = true;
    }
  }
  return components;
}

}  // namespace incdeps
