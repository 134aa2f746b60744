// The rules that the subcommands share; see analysis.h for each rule and
// why it holds.
#include "analysis.h"

#include <algorithm>
#include <array>
#include <string>

namespace query {

// A file on a cycle is listed by its own section too, so its count is at least 1 even when no
// other section lists it.
std::vector<std::uint32_t> listingCounts(const Report& report) {
  std::vector<std::uint32_t> counts(report.names.size(), 0);
  for (SectionId s = 0; s < report.sections(); ++s) {
    for (const NameId id : report.listed(s)) {
      ++counts[id];
    }
  }
  return counts;
}

bool isSourceName(std::string_view name) {
  static constexpr std::array<std::string_view, 15> kSuffixes = {
      ".c", ".cc", ".cp", ".cpp", ".cxx", ".c++", ".C", ".CPP", ".m", ".mm", ".M", ".S", ".sx", ".i", ".ii"};
  // Only the last dot counts, and a slash after it means that the dot belongs to a directory:
  // "lib.d/make" has no suffix, while "a.b/x.c" has ".c". The comparison heeds case.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) {
    return false;
  }
  const std::string_view suffix = name.substr(dot);
  return std::find(kSuffixes.begin(), kSuffixes.end(), suffix) != kSuffixes.end();
}

namespace {

bool listsItself(const Report& report, SectionId s) {
  const NameId file = report.sectionFile[s];
  const auto listed = report.listed(s);
  return std::find(listed.begin(), listed.end(), file) != listed.end();
}

}  // namespace

std::vector<std::vector<NameId>> cycleGroups(const Report& report) {
  std::vector<bool> grouped(report.sections(), false);
  std::vector<std::vector<NameId>> groups;
  for (SectionId s = 0; s < report.sections(); ++s) {
    // Each group is collected once, at its first member's section. If a and b each list a, b and
    // c, and c lists nothing, the sizes are 3, 3 and 0: a collects a and b, and b is then skipped
    // as grouped.
    if (grouped[s] || !listsItself(report, s)) {
      continue;
    }
    std::vector<SectionId> members;
    const auto listed = report.listed(s);
    for (const NameId other : listed) {
      const SectionId t = report.sectionOfName[other];
      if (t != kNoSection && report.listed(t).size() == listed.size()) {
        members.push_back(t);
        grouped[t] = true;
      }
    }
    // The members were met in the order in which this section lists them, which need not be the
    // order of their own sections.
    std::sort(members.begin(), members.end());
    std::vector<NameId> group;
    group.reserve(members.size());
    for (const SectionId t : members) {
      group.push_back(report.sectionFile[t]);
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

std::vector<std::int32_t> groupNumbers(const Report& report, const std::vector<std::vector<NameId>>& groups) {
  std::vector<std::int32_t> groupOf(report.names.size(), -1);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (const NameId id : groups[g]) {
      groupOf[id] = static_cast<std::int32_t>(g);
    }
  }
  return groupOf;
}

std::vector<NameId> reducedIncludes(const Report& report, const std::vector<std::int32_t>& groupOf,
                                    NameId name, Marks& marks) {
  std::vector<NameId> kept;
  // Starting a new round drops the marks of the call before without clearing the array, so one
  // Marks can serve many calls.
  marks.next();
  const std::int32_t own = groupOf[name];
  for (const NameId entry : report.listedBy(name)) {
    // The test for own >= 0 is needed because files on no cycle all carry -1: without it they
    // would pass for one group and drop each other.
    if (marks.has(entry) || (own >= 0 && groupOf[entry] == own)) {
      continue;
    }
    kept.push_back(entry);
    // Whatever a kept entry reaches is marked, so that it is skipped when met later. For a list of
    // b, c, d where b lists c, b is kept and marks c, c is skipped, and d is kept.
    for (const NameId reached : report.listedBy(entry)) {
      marks.set(reached);
    }
  }
  return kept;
}

std::vector<std::vector<NameId>> directEdges(const Report& report, const View* view) {
  std::vector<std::vector<NameId>> edges(report.names.size());
  Marks marks(report.names.size());
  if (view != nullptr) {
    for (NameId from = 0; from < report.reportNames; ++from) {
      // A round for each file makes the marks catch repeats within that file's includes only;
      // another file may include the same name again.
      marks.next();
      for (const NameId to : view->includes(from)) {
        if (to < report.reportNames && !marks.has(to)) {
          marks.set(to);
          edges[from].push_back(to);
        }
      }
    }
    return edges;
  }
  const std::vector<std::vector<NameId>> groups = cycleGroups(report);
  const std::vector<std::int32_t> groupOf = groupNumbers(report, groups);
  for (SectionId s = 0; s < report.sections(); ++s) {
    const NameId from = report.sectionFile[s];
    edges[from] = reducedIncludes(report, groupOf, from, marks);
    // The reduction leaves out the whole of the file's own group, so a file alone on its cycle has
    // lost its entry for itself; it is put back at the end of the list.
    if (groupOf[from] >= 0 && groups[static_cast<std::size_t>(groupOf[from])].size() == 1) {
      edges[from].push_back(from);
    }
  }
  return edges;
}

std::vector<NameId> dependenciesFirst(const Report& report) {
  struct Key {
    std::size_t listed;
    bool notOnCycle;
    NameId id;
  };
  std::vector<Key> keys;
  keys.reserve(report.reportNames);
  for (NameId id = 0; id < report.reportNames; ++id) {
    const SectionId s = report.sectionOfName[id];
    // A name without a section cannot list itself, so it counts as not on a cycle; the test for
    // kNoSection must come first, as listsItself indexes by section.
    keys.push_back({report.listedBy(id).size(), s == kNoSection || !listsItself(report, s), id});
  }
  std::sort(keys.begin(), keys.end(), [&report](const Key& a, const Key& b) {
    if (a.listed != b.listed) {
      return a.listed < b.listed;
    }
    // Equal counts do not mean that neither file needs the other. If x includes y and y includes
    // itself, both list just y, so both count 1; y is on a cycle and must come before x.
    if (a.notOnCycle != b.notOnCycle) {
      return !a.notOnCycle;
    }
    return report.names.name(a.id) < report.names.name(b.id);
  });
  std::vector<NameId> order;
  order.reserve(keys.size());
  for (const Key& key : keys) {
    order.push_back(key.id);
  }
  return order;
}

}  // namespace query
