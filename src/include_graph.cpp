// The include graph and its report; see include_graph.h.
//
// The report is defined by a matrix model: `reach` is the transitive closure
// of the recorded edges, the files are ordered by one pass that, for every
// position i and every later position j, exchanges the files at i and j when
// the file at j reaches the file at i, and each opened file's section lists the
// files its row reaches, in final position order. Building that matrix costs
// the square of the number of files in memory and more in time, so the same
// result is computed here from sparse lists and bitmaps:
//
// 1. Strongly connected components (iteratively, no recursion) and, per
//    component, the set of files it reaches. All files of one component
//    reach the same files; a component on a cycle reaches its own files.
//    A set is a list while it is small and a bitmap over all files once the
//    bitmap is no larger than the list. A component's set is the union of
//    its targets' sets: a list is walked entry by entry, a bitmap is merged
//    a word (64 files) at a time, visiting only its non-zero words.
// 2. For every file c, the files that reach c ("includers"): an ascending
//    list, or for a file with many includers bitmaps over all files. Their
//    total size follows the number of entries in the report.
// 3. The exchange pass, simulated on a permutation. At position i the file
//    there is the champion; the pass walks forward, and each later position
//    whose file reaches the champion makes that file the new champion. So each
//    step only needs "the first position after j that holds an includer of c".
//    Positions start out equal to file indexes, so c's includer list, read as
//    positions, covers every such position at the start. It never gains one:
//    an exchange moves each champion to the position of the next champion,
//    which reaches it and hence reaches everything it reaches. A position may
//    lose its includer; it is then found not to hold one, skipped for good
//    and never tested again. Each step of the pass therefore costs one
//    search (binary, or a few bitmap words) plus work paid for once per
//    includer.
// 4. Each section's files put in final position order (marked in a bitmap
//    over the positions, or sorted when they are few). The entry lines are
//    laid out once in position order, so every run of consecutive positions
//    in a section is written as one piece of that text.
//
// Cost: the bytes of the names, plus the entries of the report, plus, for
// every recorded edge, the smaller of its target's set and a word per 64
// files.
#include "include_graph.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "bitmap.h"
#include "components.h"
#include "include_edges.h"
#include "ordering.h"
#include "reach_sets.h"
#include "section_printer.h"
#include "set_family.h"
#include "name_hash.h"
#include "name_table.h"
#include "output.h"

IncludeGraph graph;

using incdeps::hashName;

IncludeGraph::Index IncludeGraph::addFile(std::string_view name, bool opened) {
  return addFile(name, hashName(name), opened);
}

void IncludeGraph::addIncludes(Index includer, const std::string_view* names, std::size_t count) {
  std::uint64_t hashes[kIncludesAtOnce];
  while (count > 0) {
    const std::size_t now = std::min(count, kIncludesAtOnce);
    names_.prefetch(names, now, hashes);
    for (std::size_t k = 0; k < now; ++k) {
      addInclude(includer, addFile(names[k], hashes[k], false));
    }
    names += now;
    count -= now;
  }
}

IncludeGraph::Index IncludeGraph::addFile(std::string_view name, std::uint64_t hash, bool opened) {
  const Index index = names_.insert(name, hash);
  const auto f = static_cast<std::size_t>(index);
  if (f == opened_.size()) {
    opened_.push_back(opened);
  } else if (opened) {
    opened_[f] = true;
  }
  return index;
}

void IncludeGraph::addInclude(Index includer, Index included) {
  edges_.add(includer, included, names_.size());
}

namespace {

using Index = IncludeGraph::Index;
using incdeps::Adjacency;
namespace bitmap = incdeps::bitmap;
using incdeps::Components;
using incdeps::findComponents;
using incdeps::includersOf;
using incdeps::includesOf;
using incdeps::Accumulator;
using incdeps::SetFamily;
using incdeps::SetMaker;
using incdeps::IncluderSets;
using incdeps::orderFiles;
using incdeps::SectionPrinter;


}  // namespace

void IncludeGraph::printReport(Output& out) {
  const std::size_t fileCount = names_.size();
  if (fileCount == 0) {
    return;
  }
  // The name index and the filter of repeated edges are made again if
  // anything is added after the report; until then their room is free.
  names_.releaseIndex();
  edges_.releaseFilter();
  const Adjacency includes = includesOf(fileCount, edges_);
  Components components = findComponents(includes, fileCount);
  // The order needs only who reaches whom; the sets of what each file
  // reaches are made afterwards, over final positions, so that a section is
  // read off in order.
  std::vector<Index> fileAt;
  if (edges_.includesOnlyLaterFiles()) {
    // Then no file reaches one before it, and the exchange pass exchanges
    // nothing: a file that includes an earlier one is what makes it move.
    fileAt.resize(fileCount);
    for (std::size_t p = 0; p < fileCount; ++p) {
      fileAt[p] = static_cast<Index>(p);
    }
  } else {
    const Adjacency includedBy = includersOf(fileCount, edges_);
    SetMaker includers(includedBy, components, true, nullptr);
    includers.makeAll(nullptr);
    IncluderSets sets(components, std::move(includers.family()));
    fileAt = orderFiles(fileCount, sets);
  }
  std::vector<Index> positionOf(fileCount);
  for (std::size_t p = 0; p < fileCount; ++p) {
    positionOf[static_cast<std::size_t>(fileAt[p])] = static_cast<Index>(p);
  }
  // A file that nothing else includes (most sources) has a set that only its
  // own section needs: it is gathered when the section is printed, and never
  // kept.
  std::vector<bool> whenPrinted(components.count(), false);
  for (std::size_t c = 0; c < components.count(); ++c) {
    whenPrinted[c] = components.start[c + 1] - components.start[c] == 1;
  }
  for (const Index target : edges_.targets()) {
    whenPrinted[static_cast<std::size_t>(components.of[static_cast<std::size_t>(target)])] = false;
  }
  SetMaker reach(includes, components, false, &positionOf);
  reach.makeAll(&whenPrinted);
  // Printing needs only which file is in which component.
  components.start = {};
  components.members = {};

  SectionPrinter printer(fileAt, names_.names());
  for (const Index file : fileAt) {
    const auto f = static_cast<std::size_t>(file);
    if (!opened_[f]) {
      continue;
    }
    if (out.failed()) {
      return;
    }
    out.write("File ");
    out.write(names_.names()[f]);
    out.write(" includes: \n");
    const auto c = static_cast<std::size_t>(components.of[f]);
    if (whenPrinted[c]) {
      reach.gatherFile(file);
      printer.printGathered(out, reach.accumulator());
    } else {
      printer.printSet(out, reach.family(), reach.family().setOf[c]);
    }
    out.write("\n");
  }
}
