// The table of every file that the run has met and which file includes which.
//
// Files are numbered in the order in which they are first met, and a name
// denotes one file only when it is equal byte for byte. While the files are
// read the graph records just the names, the opened flags and the direct
// include edges. Everything that follows from them (which files each file
// includes directly or indirectly, the order of the files with includers
// first, and the listing) is worked out once, when the report is printed,
// because nothing looks at it before. The result is the same as keeping the
// full include matrix transitively closed after every edge, ordering the files
// by one exchange pass over that matrix, and listing its rows; include_graph.cpp
// outlines how the units behind it do that in time that follows the size of
// the report instead of the square of the number of files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "file_index.h"
#include "include_edges.h"
#include "name_table.h"

class Output;

class IncludeGraph {
 public:
  /// Position of a file in the graph; -1 means "not registered".
  using Index = incdeps::Index;

  /// Returns the index of the file named `name`, registering it at the next
  /// index if it is new. `opened` marks a file opened from the command line;
  /// once set, the mark is never cleared.
  Index addFile(std::string_view name, bool opened);

  /// Records that the file at `includer` includes the file at `included`.
  /// Both must be indexes returned by addFile. Repeats change nothing.
  void addInclude(Index includer, Index included);

  /// The same as addInclude(includer, addFile(name, false)) for each of the
  /// `count` names in turn, with the names looked up together.
  void addIncludes(Index includer, const std::string_view* names, std::size_t count);

  /// How many names addIncludes looks up together.
  static constexpr std::size_t kIncludesAtOnce = incdeps::NameTable::kAtOnce;

  /// Orders the files, includers first, and writes one section per opened
  /// file listing everything it includes directly or indirectly. Called once,
  /// after the last file was read.
  void printReport(Output& out);

  [[nodiscard]] Index fileCount() const { return static_cast<Index>(names_.size()); }

 private:
  /// Records the opened flag of the file at `index`, which addFile has just
  /// had from the name table; returns `index`.
  Index markOpened(Index index, bool opened);

  /// The numbers of the `count` names, registering those that are new in
  /// their order.
  void lookUp(const std::string_view* names, std::size_t count, Index* files);

  /// How many of a file's includes are kept to guess the next file's by.
  static constexpr std::size_t kListKept = 4096;

  incdeps::NameTable names_;
  std::vector<bool> opened_;
  incdeps::EdgeList edges_;
  // The includes of the file whose names are being added, and of the one
  // before it, each cut at kListKept.
  Index listOwner_ = -1;
  std::vector<Index> list_;
  std::vector<Index> previousList_;
};

/// The program's one graph, filled by the readers and printed at the end.
extern IncludeGraph graph;
