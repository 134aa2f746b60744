// Choosing the directories to search; see directory_choice.h.
#include "directory_choice.h"

#include <algorithm>
#include <queue>
#include <tuple>

namespace incdepstree {
namespace {

/// How deep a directory is: 0 for the root, 1 for one of its own.
std::size_t depthOf(const Directory& directory) {
  return directory.path.empty()
             ? 0
             : 1 + static_cast<std::size_t>(std::count(directory.path.begin(), directory.path.end(), '/'));
}

struct Candidate {
  std::size_t votes;
  std::size_t depth;
  Directory* directory;
};

/// The heap's order: the most votes first, then the shallowest, then the
/// first path in byte order. No two directories share a path.
struct ComesLater {
  bool operator()(const Candidate& a, const Candidate& b) const {
    if (a.votes != b.votes) {
      return a.votes < b.votes;
    }
    if (a.depth != b.depth) {
      return a.depth > b.depth;
    }
    return a.directory->path > b.directory->path;
  }
};

}  // namespace

std::vector<Directory*> chooseDirectories(
    Tree& tree, const std::vector<std::pair<std::string_view, std::size_t>>& wanted) {
  struct Count {
    std::size_t votes = 0;
    std::vector<std::size_t> names;  // indexes into `wanted` of the names it answers
  };
  std::unordered_map<Directory*, Count> counts;
  std::vector<const std::vector<Directory*>*> holders(wanted.size());
  for (std::size_t at = 0; at < wanted.size(); ++at) {
    holders[at] = &tree.holders(wanted[at].first);
    for (Directory* directory : *holders[at]) {
      Count& count = counts[directory];
      count.votes += wanted[at].second;
      count.names.push_back(at);
    }
  }
  std::priority_queue<Candidate, std::vector<Candidate>, ComesLater> heap;
  for (const auto& [directory, count] : counts) {
    heap.push({count.votes, depthOf(*directory), directory});
  }
  std::vector<bool> answered(wanted.size(), false);
  std::vector<Directory*> order;
  while (!heap.empty()) {
    const Candidate top = heap.top();
    heap.pop();
    Count& count = counts[top.directory];
    if (count.votes != top.votes) {
      // A stale entry: its count fell since it was pushed.
      if (count.votes > 0) {
        heap.push({count.votes, top.depth, top.directory});
      }
      continue;
    }
    if (top.votes == 0) {
      break;
    }
    order.push_back(top.directory);
    for (const std::size_t name : count.names) {
      if (answered[name]) {
        continue;
      }
      answered[name] = true;
      for (Directory* other : *holders[name]) {
        counts[other].votes -= wanted[name].second;
      }
    }
    count.votes = 0;
  }
  return order;
}

}  // namespace incdepstree
