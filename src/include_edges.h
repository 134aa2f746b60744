// The include edges of a run: recorded in the order met while the files are
// read, and turned, when the report is made, into the lists of each file's
// includes and each file's includers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "file_index.h"
#include "growing_array.h"

namespace incdeps {

/// The edges in the order recorded: the included file of each, and where
/// each run of edges from one includer starts. A file read once has one run.
/// Recording costs a few stores an edge.
class EdgeList {
 public:
  struct Run {
    Index includer = -1;
    std::size_t first = 0;
  };

  /// Records that the file at `includer` includes the file at `included`,
  /// both below `fileCount`. An edge that repeats the last one recorded
  /// towards `included` is dropped, so a file that names the same header many
  /// times adds it once; other repeats may be recorded again.
  void add(Index includer, Index included, std::size_t fileCount);

  /// add(includer, included[k], fileCount) for each of the `count` files in
  /// turn.
  void addAll(Index includer, const Index* included, std::size_t count, std::size_t fileCount);

  /// Whether every file includes only itself and files met after it.
  [[nodiscard]] bool includesOnlyLaterFiles() const;

  [[nodiscard]] std::span<const Index> targets() const { return targets_.view(); }
  [[nodiscard]] std::span<const Run> runs() const { return runs_.view(); }

  /// Frees the filter of repeated edges; `add` makes it again.
  void releaseFilter() { lastIncluder_.release(); }

 private:
  // Arrays that grow without copying: a run of millions of edges touches
  // each page of the record once.
  GrowingArray<Index> targets_;
  GrowingArray<Run> runs_;
  // The includer of the last edge recorded towards each file: a file that
  // names the same header many times adds a single edge.
  GrowingArray<Index> lastIncluder_;
};

/// The neighbours of each file: those of file v are begin(v) .. end(v), in
/// the order recorded. They lie in the graph's own record of edges where it
/// holds them grouped already, else in `owned`. Each file names a range, and
/// a range ends where the next one starts: where the record is used as it
/// is, the ranges are its runs, one file's each, with an empty range last
/// for the files that include nothing; 4 bytes a file and 8 a run.
struct Adjacency {
  const Index* base = nullptr;
  std::vector<std::uint32_t> rangeOf;
  std::vector<std::size_t> start;
  std::vector<Index> owned;

  [[nodiscard]] const Index* begin(Index v) const {
    return base + start[rangeOf[static_cast<std::size_t>(v)]];
  }
  [[nodiscard]] const Index* end(Index v) const {
    return base + start[rangeOf[static_cast<std::size_t>(v)] + 1];
  }
};

/// Each file's includes, in the order recorded, repeats included. Points into
/// `edges`, which must outlive it, unless some file has several runs. Linear
/// in the files and edges.
Adjacency includesOf(std::size_t fileCount, const EdgeList& edges);

/// Each file's includers, in the order recorded; always a copy. Linear in
/// the files and edges.
Adjacency includersOf(std::size_t fileCount, const EdgeList& edges);

}  // namespace incdeps
