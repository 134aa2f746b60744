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

namespace incdeps {

namespace {

std::size_t runEnd(std::span<const EdgeList::Run> runs, std::size_t k, std::size_t edges) {
  return k + 1 < runs.size() ? runs[k + 1].first : edges;
}

/// Gives file v the range v, with start[v] holding v's count of neighbours:
/// each start becomes the end of its range, start[fileCount] the total.
/// Filled from the back, each range ends with its start in place.
void numberRangesByFile(Adjacency& adjacency, std::size_t fileCount) {
  adjacency.rangeOf.resize(fileCount);
  std::size_t end = 0;
  for (std::size_t v = 0; v < fileCount; ++v) {
    adjacency.rangeOf[v] = static_cast<std::uint32_t>(v);
    end += adjacency.start[v];
    adjacency.start[v] = end;
  }
  adjacency.start[fileCount] = end;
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
  // Files number fewer than 2^31, and so do the runs of files read once;
  // the range after the runs is the empty one.
  const auto none = static_cast<std::uint32_t>(std::min<std::size_t>(runs.size(), fileCount));
  adjacency.rangeOf.assign(fileCount, none);
  bool oneRunEach = runs.size() <= fileCount;
  for (std::size_t k = 0; k < runs.size() && oneRunEach; ++k) {
    std::uint32_t& range = adjacency.rangeOf[static_cast<std::size_t>(runs[k].includer)];
    oneRunEach = range == none;
    range = static_cast<std::uint32_t>(k);
  }
  if (oneRunEach) {
    adjacency.start.resize(runs.size() + 2);
    for (std::size_t k = 0; k < runs.size(); ++k) {
      adjacency.start[k] = runs[k].first;
    }
    adjacency.start[runs.size()] = targets.size();
    adjacency.start[runs.size() + 1] = targets.size();
    adjacency.base = targets.data();
    return adjacency;
  }
  // Gathered per includer, the runs from the last backwards, so that each
  // file's runs keep their order.
  adjacency.start.assign(fileCount + 1, 0);
  for (std::size_t k = 0; k < runs.size(); ++k) {
    adjacency.start[static_cast<std::size_t>(runs[k].includer)] +=
        runEnd(runs, k, targets.size()) - runs[k].first;
  }
  numberRangesByFile(adjacency, fileCount);
  adjacency.owned.resize(targets.size());
  for (std::size_t k = runs.size(); k-- > 0;) {
    std::size_t& at = adjacency.start[static_cast<std::size_t>(runs[k].includer)];
    const std::size_t end = runEnd(runs, k, targets.size());
    at -= end - runs[k].first;
    std::copy(targets.begin() + static_cast<std::ptrdiff_t>(runs[k].first),
              targets.begin() + static_cast<std::ptrdiff_t>(end),
              adjacency.owned.begin() + static_cast<std::ptrdiff_t>(at));
  }
  adjacency.base = adjacency.owned.data();
  return adjacency;
}

Adjacency includersOf(std::size_t fileCount, const EdgeList& edges) {
  const std::span<const Index> targets = edges.targets();
  const std::span<const EdgeList::Run> runs = edges.runs();
  Adjacency adjacency;
  adjacency.start.assign(fileCount + 1, 0);
  for (const Index target : targets) {
    ++adjacency.start[static_cast<std::size_t>(target)];
  }
  numberRangesByFile(adjacency, fileCount);
  // From the last edge backwards, so that each file's includers keep their
  // order.
  adjacency.owned.resize(targets.size());
  for (std::size_t k = runs.size(); k-- > 0;) {
    for (std::size_t e = runEnd(runs, k, targets.size()); e-- > runs[k].first;) {
      adjacency.owned[--adjacency.start[static_cast<std::size_t>(targets[e])]] = runs[k].includer;
    }
  }
  adjacency.base = adjacency.owned.data();
  return adjacency;
}

}  // namespace incdeps
