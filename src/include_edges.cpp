// The include edges; see include_edges.h.
//
// While the files are read only the edges are stored, in the order met: the
// reader records a file's includes together, so a file read once has one run
// of edges and its includes can be used in place. Only a file read twice
// (named twice on the command line) leaves two runs, and then the runs are
// gathered per includer into a copy. The includers of each file are counted
// first and then filled in from the last edge backwards, which keeps each
// file's includers in the order recorded.
#include "include_edges.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace incdeps {

namespace {

std::size_t runEnd(std::span<const EdgeList::Run> runs, std::size_t k, std::size_t edges) {
  return k + 1 < runs.size() ? runs[k + 1].first : edges;
}

/// Adds n to a file's count of neighbours.
void countNeighbours(std::uint32_t& count, std::size_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max() - count) {
    throw std::length_error("too many includes");
  }
  count += static_cast<std::uint32_t>(n);
}

}  // namespace

void EdgeList::add(Index includer, Index included, std::size_t fileCount) {
  addAll(includer, &included, 1, fileCount);
}

void EdgeList::addAll(Index includer, const Index* included, std::size_t count, std::size_t fileCount) {
  if (lastIncluder_.size() < fileCount) {
    lastIncluder_.resize(fileCount, -1);
  }
  for (std::size_t k = 0; k < count; ++k) {
    Index& last = lastIncluder_[static_cast<std::size_t>(included[k])];
    if (last == includer) {
      continue;
    }
    last = includer;
    if (runs_.empty() || runs_.back().includer != includer) {
      runs_.push_back({includer, targets_.size()});
    }
    targets_.push_back(included[k]);
  }
}

bool EdgeList::includesOnlyLaterFiles() const {
  for (std::size_t k = 0; k < runs_.size(); ++k) {
    const std::size_t end = k + 1 < runs_.size() ? runs_[k + 1].first : targets_.size();
    for (std::size_t e = runs_[k].first; e < end; ++e) {
      if (targets_[e] < runs_[k].includer) {
        return false;
      }
    }
  }
  return true;
}

/// A file read once has its includes in one run of the record, which is used
/// as it is; only when some file has several runs (it was read twice) are the
/// runs gathered into a copy.
Adjacency includesOf(std::size_t fileCount, const EdgeList& edges) {
  const std::span<const Index> targets = edges.targets();
  const std::span<const EdgeList::Run> runs = edges.runs();
  Adjacency adjacency;
  adjacency.first.assign(fileCount, 0);
  adjacency.count.assign(fileCount, 0);
  bool oneRunEach = true;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const auto v = static_cast<std::size_t>(runs[k].includer);
    oneRunEach = oneRunEach && adjacency.count[v] == 0;
    adjacency.first[v] = runs[k].first;
    countNeighbours(adjacency.count[v], runEnd(runs, k, targets.size()) - runs[k].first);
  }
  if (oneRunEach) {
    adjacency.base = targets.data();
    return adjacency;
  }
  std::size_t next = 0;
  for (std::size_t v = 0; v < fileCount; ++v) {
    adjacency.first[v] = next;
    next += adjacency.count[v];
  }
  adjacency.owned.resize(targets.size());
  std::vector<std::size_t> fill(adjacency.first);
  for (std::size_t k = 0; k < runs.size(); ++k) {
    auto& at = fill[static_cast<std::size_t>(runs[k].includer)];
    const std::size_t end = runEnd(runs, k, targets.size());
    std::copy(targets.begin() + static_cast<std::ptrdiff_t>(runs[k].first),
              targets.begin() + static_cast<std::ptrdiff_t>(end),
              adjacency.owned.begin() + static_cast<std::ptrdiff_t>(at));
    at += end - runs[k].first;
  }
  adjacency.base = adjacency.owned.data();
  return adjacency;
}

Adjacency includersOf(std::size_t fileCount, const EdgeList& edges) {
  const std::span<const Index> targets = edges.targets();
  const std::span<const EdgeList::Run> runs = edges.runs();
  Adjacency adjacency;
  adjacency.first.assign(fileCount, 0);
  adjacency.count.assign(fileCount, 0);
  for (const Index target : targets) {
    countNeighbours(adjacency.count[static_cast<std::size_t>(target)], 1);
  }
  // first[v] is set to the end of v's range; filling backwards moves it to
  // the start.
  std::size_t end = 0;
  for (std::size_t v = 0; v < fileCount; ++v) {
    end += adjacency.count[v];
    adjacency.first[v] = end;
  }
  adjacency.owned.resize(targets.size());
  for (std::size_t k = runs.size(); k-- > 0;) {
    for (std::size_t e = runEnd(runs, k, targets.size()); e-- > runs[k].first;) {
      adjacency.owned[--adjacency.first[static_cast<std::size_t>(targets[e])]] = runs[k].includer;
    }
  }
  adjacency.base = adjacency.owned.data();
  return adjacency;
}

}  // namespace incdeps
