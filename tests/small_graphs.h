// Small random include graphs for the tests of the graph's algorithms, with
// what they compute worked out the plain way: the reach matrix by a search
// from every file, and the order by the literal exchange pass over it.
#pragma once

#include <cstddef>
#include <random>
#include <utility>
#include <vector>

#include "file_index.h"
#include "include_edges.h"

struct SmallGraph {
  std::size_t files = 0;
  // In the order recorded; a file read twice has two runs, and edges repeat.
  std::vector<std::pair<incdeps::Index, incdeps::Index>> edges;

  /// The edges as the graph records them.
  [[nodiscard]] incdeps::EdgeList record() const {
    incdeps::EdgeList list;
    for (const auto& [from, to] : edges) {
      list.add(from, to, files);
    }
    return list;
  }

  /// reach[a][b]: a path of one edge or more leads from a to b.
  [[nodiscard]] std::vector<std::vector<bool>> reach() const {
    std::vector<std::vector<incdeps::Index>> out(files);
    for (const auto& [from, to] : edges) {
      out[static_cast<std::size_t>(from)].push_back(to);
    }
    std::vector<std::vector<bool>> reach(files, std::vector<bool>(files, false));
    for (std::size_t a = 0; a < files; ++a) {
      std::vector<incdeps::Index> stack(out[a].begin(), out[a].end());
      while (!stack.empty()) {
        const auto b = static_cast<std::size_t>(stack.back());
        stack.pop_back();
        if (!reach[a][b]) {
          reach[a][b] = true;
          stack.insert(stack.end(), out[b].begin(), out[b].end());
        }
      }
    }
    return reach;
  }

  /// The literal exchange pass over the reach matrix: position -> file.
  [[nodiscard]] std::vector<incdeps::Index> literalOrder() const {
    const auto matrix = reach();
    std::vector<incdeps::Index> fileAt(files);
    for (std::size_t p = 0; p < files; ++p) {
      fileAt[p] = static_cast<incdeps::Index>(p);
    }
    for (std::size_t i = 0; i < files; ++i) {
      for (std::size_t j = i + 1; j < files; ++j) {
        if (matrix[static_cast<std::size_t>(fileAt[j])][static_cast<std::size_t>(fileAt[i])]) {
          std::swap(fileAt[i], fileAt[j]);
        }
      }
    }
    return fileAt;
  }
};

/// A random graph of 1 to `maxFiles` files: files are read in random order,
/// some twice, each with a random number of includes up to a random bound,
/// most of them towards later files and some backwards, so that there are
/// cycles, self includes, repeats and files that nothing includes.
inline SmallGraph randomGraph(std::mt19937& random, int maxFiles) {
  SmallGraph graph;
  const int files = std::uniform_int_distribution<int>(1, maxFiles)(random);
  graph.files = static_cast<std::size_t>(files);
  const int maxIncludes = std::uniform_int_distribution<int>(0, std::min(files, 40))(random);
  const double backwardShare = std::uniform_real_distribution<double>(0.0, 0.4)(random);
  std::uniform_int_distribution<int> anyFile(0, files - 1);
  const int reads = std::uniform_int_distribution<int>(0, files + 3)(random);
  for (int r = 0; r < reads; ++r) {
    const int file = anyFile(random);
    const int includes = std::uniform_int_distribution<int>(0, maxIncludes)(random);
    for (int k = 0; k < includes; ++k) {
      int target = anyFile(random);
      if (file + 1 < files && !std::bernoulli_distribution(backwardShare)(random)) {
        target = std::uniform_int_distribution<int>(file + 1, files - 1)(random);
      }
      graph.edges.emplace_back(file, target);
    }
  }
  return graph;
}

/// A random graph whose files come in groups of consecutive files that name
/// the same list of includes, as in a generated tree: `groups` groups of up
/// to `maxGroup` files, each list of up to `maxIncludes` files anywhere
/// (so that some name a file of their own group: cycles and self includes),
/// some files named twice.
inline SmallGraph sharedListsGraph(std::mt19937& random, int groups, int maxGroup, int maxIncludes) {
  std::vector<int> groupSize(static_cast<std::size_t>(groups));
  int files = 0;
  for (int& size : groupSize) {
    size = std::uniform_int_distribution<int>(1, maxGroup)(random);
    files += size;
  }
  SmallGraph graph;
  graph.files = static_cast<std::size_t>(files);
  std::uniform_int_distribution<int> anyFile(0, files - 1);
  int first = 0;
  for (const int size : groupSize) {
    std::vector<incdeps::Index> list(
        static_cast<std::size_t>(std::uniform_int_distribution<int>(0, maxIncludes)(random)));
    for (incdeps::Index& target : list) {
      // Mostly later files, as a tree is named top down.
      target = std::bernoulli_distribution(0.8)(random) && first + size < files
                   ? std::uniform_int_distribution<int>(first + size, files - 1)(random)
                   : anyFile(random);
    }
    for (int file = first; file < first + size; ++file) {
      const int reads = std::bernoulli_distribution(0.05)(random) ? 2 : 1;
      for (int r = 0; r < reads; ++r) {
        for (const incdeps::Index target : list) {
          graph.edges.emplace_back(file, target);
        }
      }
    }
    first += size;
  }
  return graph;
}
