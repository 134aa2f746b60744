// The include graph and its report; see include_graph.h.
//
// The report is defined by a matrix model: `reach` is the transitive closure
// of the recorded edges, the files are ordered by one pass that, for every
// position i and every later position j, exchanges the files at i and j when
// the file at j reaches the file at i, and each opened file's section lists the
// files its row reaches, in final position order. Building that matrix costs
// the square of the number of files in memory and more in time, so the same
// result is computed from sparse lists and bitmaps. While the files are read
// only the names (name_table.h) and the edges (include_edges.h) are kept; the
// report is then made in four steps, each a unit of its own:
//
// 1. The strongly connected components of the includes (components.h). All
//    files of one component reach the same files, so every set is made per
//    component, and a component on a cycle reaches its own files.
// 2. The order. When every file includes only files met after it, no file
//    reaches one before it and the exchange pass exchanges nothing. Otherwise
//    the set of the files that reach each component is made (reach_sets.h,
//    towards includers; files met one after another that name the same
//    list stand in it as one group), and the exchange pass is simulated on
//    them (ordering.h).
// 3. The set of what each component reaches, as final positions
//    (reach_sets.h), each kept in the smallest of three forms and equal sets
//    once (set_family.h). A file that nothing includes has a set that only
//    its own section needs: it is gathered when the section is printed
//    (and kept for the next section whose file names the same list).
// 4. The sections (section_printer.h): the entry lines laid out once in
//    position order, each section written as runs of that text straight into
//    the output buffer, in report order (report_sections.h).
//
// Cost: the bytes of the names, plus the entries of the report, plus, for
// every recorded edge, the smaller of its target's set and a word per 64
// files.
#include "include_graph.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "components.h"
#include "include_edges.h"
#include "name_hash.h"
#include "ordering.h"
#include "output.h"
#include "reach_sets.h"
#include "report_sections.h"
#include "section_printer.h"

IncludeGraph graph;

using incdeps::Adjacency;
using incdeps::Components;
using incdeps::findComponents;
using incdeps::groupIncluders;
using incdeps::IncluderGroups;
using incdeps::IncluderSets;
using incdeps::includersOf;
using incdeps::includesOf;
using incdeps::orderFiles;
using incdeps::SectionPrinter;
using incdeps::SetMaker;

IncludeGraph::Index IncludeGraph::addFile(std::string_view name, bool opened) {
  return markOpened(names_.insert(name), opened);
}

void IncludeGraph::addIncludes(Index includer, const std::string_view* names, std::size_t count) {
  if (includer != listOwner_) {
    // A new includer: its names are first tried against the list of the
    // one before, place by place.
    previousList_.swap(list_);
    list_.clear();
    listOwner_ = includer;
  }
  Index files[kIncludesAtOnce];
  while (count > 0) {
    const std::size_t now = std::min(count, kIncludesAtOnce);
    lookUp(names, now, files);
    // New files take the next numbers, none of them opened yet.
    opened_.resize(names_.size(), false);
    edges_.addAll(includer, files, now, names_.size());
    const std::size_t kept = std::min(now, kListKept - std::min(kListKept, list_.size()));
    list_.insert(list_.end(), files, files + kept);
    names += now;
    count -= now;
  }
}

void IncludeGraph::lookUp(const std::string_view* names, std::size_t count, Index* files) {
  // Sources often name the same headers in the same order as the file
  // before them, and headers of one family do too: a name equal to the one
  // at its place in that list is known without a lookup. Equal means equal
  // byte for byte, so the number is the table's own; a guess costs one
  // comparison of at most the name's length.
  if (list_.size() >= previousList_.size()) {
    names_.insertAll(names, count, files);  // nothing to guess by
    return;
  }
  const std::span<const std::string_view> stored = names_.names();
  std::string_view unguessed[kIncludesAtOnce];
  std::size_t unguessedAt[kIncludesAtOnce];
  std::size_t missed = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t at = list_.size() + k;
    if (at < previousList_.size()) {
      const Index guess = previousList_[at];
      if (incdeps::sameName(stored[static_cast<std::size_t>(guess)], names[k])) {
        files[k] = guess;
        continue;
      }
    }
    unguessed[missed] = names[k];
    unguessedAt[missed++] = k;
  }
  if (missed == count) {
    names_.insertAll(names, count, files);
    return;
  }
  // The names left keep their order, so new names are numbered as before.
  Index found[kIncludesAtOnce];
  names_.insertAll(unguessed, missed, found);
  for (std::size_t m = 0; m < missed; ++m) {
    files[unguessedAt[m]] = found[m];
  }
}

IncludeGraph::Index IncludeGraph::markOpened(Index index, bool opened) {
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
  // A file that nothing else includes (most sources) has a set that only its
  // own section needs: it is gathered when the section is printed, and never
  // kept. The marks are bytes per file: the edges number millions where
  // files do not.
  std::vector<char> included(fileCount, 0);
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
    for (const Index target : edges_.targets()) {
      included[static_cast<std::size_t>(target)] = 1;
    }
  } else {
    // Files in a group name the same list as its first file, so the first
    // file's edges show which files are included.
    const IncluderGroups groups = groupIncluders(includes, components);
    const bool grouped = !groups.size.empty();
    const Adjacency includedBy = includersOf(fileCount, grouped ? groups.edges : edges_);
    // The includers' lists already tell which files are included.
    for (std::size_t f = 0; f < fileCount; ++f) {
      const auto file = static_cast<Index>(f);
      included[f] = static_cast<char>(includedBy.begin(file) != includedBy.end(file));
    }
    SetMaker includers(includedBy, components, true, nullptr, grouped ? &groups.size : nullptr);
    includers.makeAll(nullptr);
    IncluderSets sets(components, std::move(includers.family()));
    fileAt = orderFiles(fileCount, sets);
  }
  std::vector<Index> positionOf(fileCount);
  for (std::size_t p = 0; p < fileCount; ++p) {
    positionOf[static_cast<std::size_t>(fileAt[p])] = static_cast<Index>(p);
  }
  std::vector<bool> whenPrinted(components.count(), false);
  for (std::size_t c = 0; c < components.count(); ++c) {
    const std::uint32_t first = components.start[c];
    whenPrinted[c] = components.start[c + 1] - first == 1 &&
                     included[static_cast<std::size_t>(components.members[first])] == 0;
  }
  SetMaker reach(includes, components, false, &positionOf);
  reach.makeAll(&whenPrinted);
  // Printing needs only which file is in which component.
  components.start = {};
  components.members = {};

  const SectionPrinter printer(fileAt, names_.names());
  incdeps::printSections(out, {fileAt, opened_, names_.names(), components.of, whenPrinted, reach, printer});
}
