// The subcommands that answer from the closures alone or mostly: affected,
// cycles, why, direct, dead, order and list. See commands.h.
#include "commands.h"

#include <algorithm>
#include <deque>
#include <map>

#include "analysis.h"

namespace query {

// Lines are joined by a newline between them and none at the end, so several notes can gather in
// one string.
void addNote(std::string& note, const std::string& line) {
  if (!note.empty()) {
    note += '\n';
  }
  note += line;
}

namespace {

void writeLine(Output& out, std::string_view name) {
  out.write(name);
  out.write("\n");
}

/// The report's names that the given names mean, each unknown one said in
/// `note`; false when one is unknown.
bool findGiven(const Report& report, const Names& names, std::vector<bool>& found, std::string& note) {
  // A miss does not stop the loop, so the note tells of every unknown name at once. One given name
  // may stand for several ids, and all of them are set; `found` must already have a place for each
  // name of the report.
  const NameFinder finder(report, names.currentDirectory);
  bool all = true;
  for (const std::string& name : names.given) {
    const std::vector<NameId> ids = finder.find(name);
    if (ids.empty()) {
      addNote(note, name + " is not in the report");
      all = false;
    }
    for (const NameId id : ids) {
      found[id] = true;
    }
  }
  return all;
}

}  // namespace

int affected(const Report& report, const Names& changed, bool sourcesOnly, const PathFilter& filter,
             Output& out, std::string& note) {
  std::vector<bool> isChanged(report.names.size(), false);
  // With strict names an unknown one ends the command with 2 before anything is written. Otherwise
  // it only leaves a note and the search goes on with the names that were found.
  if (!findGiven(report, changed, isChanged, note) && changed.strict) {
    return 2;
  }
  int status = 1;
  for (SectionId s = 0; s < report.sections(); ++s) {
    const NameId file = report.sectionFile[s];
    const std::string_view name = report.names.name(file);
    if ((sourcesOnly && !isSourceName(name)) || !filter.keeps(name)) {
      continue;
    }
    const auto listed = report.listed(s);
    // A changed file is affected itself, though its section lists it only when it is on a cycle.
    // One look at each list is enough, since a section already holds what is included indirectly.
    if (isChanged[file] ||
        std::any_of(listed.begin(), listed.end(), [&isChanged](NameId id) { return isChanged[id]; })) {
      writeLine(out, name);
      status = 0;
    }
  }
  return status;
}

// Blank lines part the groups: "a\nb\n\nc\n" gives {a, b} and {c}. A new group is begun only when
// the last one has names, so blank lines at the start or in a row add none, and an empty one left
// at the end is removed. Text with no names gives no groups.
std::vector<std::vector<std::string>> parseGroups(const std::string& text) {
  std::vector<std::vector<std::string>> groups(1);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string line = text.substr(at, end - at);
    // The carriage return goes before the test for an empty line, so that a blank line ending in
    // CR LF still parts two groups.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.empty()) {
      if (!groups.back().empty()) {
        groups.emplace_back();
      }
    } else {
      groups.back().push_back(std::move(line));
    }
    at = end + 1;
  }
  if (groups.back().empty()) {
    groups.pop_back();
  }
  return groups;
}

int cycles(const Report& report, const std::string& allowed, const std::string& allowedName, bool strict,
           Output& out, std::string& note) {
  std::map<std::vector<std::string>, bool> allowedSets;  // group -> whether the report has it
  for (std::vector<std::string>& group : parseGroups(allowed)) {
    // Both sides are sorted before they are compared, so the order of names in the allowed text
    // does not matter; a group given twice is kept once and noted at most once.
    std::sort(group.begin(), group.end());
    allowedSets.emplace(std::move(group), false);
  }
  int status = 0;
  for (const std::vector<NameId>& group : cycleGroups(report)) {
    std::vector<std::string> names;
    names.reserve(group.size());
    for (const NameId id : group) {
      names.emplace_back(report.names.name(id));
    }
    std::sort(names.begin(), names.end());
    // Only a whole group matches. Allowing {a, b} does not cover a cycle of a, b and c: that group
    // is written out, and {a, b} is noted as no group of the report.
    const auto found = allowedSets.find(names);
    if (found != allowedSets.end()) {
      found->second = true;
      continue;
    }
    // The output follows the order of the sections rather than the sorted copy, which serves only
    // for the lookup.
    for (const NameId id : group) {
      writeLine(out, report.names.name(id));
    }
    out.write("\n");
    status = 1;
  }
  for (const auto& [group, seen] : allowedSets) {
    if (!seen) {
      std::string line = allowedName + ": an allowed group that is no cycle group of the report:";
      for (const std::string& name : group) {
        line += ' ';
        line += name;
      }
      addNote(note, line);
      // An allowed group that the report lacks fails the command only when strict; otherwise the
      // status set by the groups above stands.
      status = strict ? 1 : status;
    }
  }
  return status;
}

namespace {

/// The chain from `from` to `to` found by a search that reached `to` from
/// `at`, read back along `parent`.
std::vector<NameId> chainTo(const std::vector<NameId>& parent, NameId from, NameId at, NameId to) {
  // The chain is built from its end and then turned round. `to` is added without reading its
  // parent, so a chain may return to its start: with `from` and `to` both a, reached from b, the
  // result is a, b, a. When `at` is `from`, the loop adds nothing.
  std::vector<NameId> chain{to};
  for (NameId back = at; back != from; back = parent[back]) {
    chain.push_back(back);
  }
  chain.push_back(from);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

/// The shortest chain of the view's direct includes from `from` to `to`,
/// the first in directive order among the shortest; empty when none.
std::vector<NameId> viewChain(const View& view, std::size_t names, NameId from, NameId to) {
  // kNoName stands for a file not reached yet. The start is made its own parent, so that it counts
  // as reached and is not queued again.
  std::vector<NameId> parent(names, kNoName);
  std::deque<NameId> queue{from};
  parent[from] = from;
  while (!queue.empty()) {
    const NameId at = queue.front();
    queue.pop_front();
    for (const NameId next : view.includes(at)) {
      // Files already reached are skipped, except `to`: when the chain is to lead from a file back
      // to itself, `to` has had a parent from the start, and skipping it would miss the cycle.
      if (parent[next] != kNoName && next != to) {
        continue;
      }
      if (parent[next] == kNoName) {
        parent[next] = at;
      }
      if (next == to) {
        return chainTo(parent, from, at, to);
      }
      queue.push_back(next);
    }
  }
  return {};
}

/// A chain from the report alone: the shortest along reduced includes and
/// between members of a cycle group, through files that are `to` or whose
/// section lists it, the first in the report's order among the shortest.
std::vector<NameId> reportChain(const Report& report, NameId from, NameId to) {
  const std::size_t names = report.names.size();
  std::vector<bool> reaches(names, false);
  for (SectionId s = 0; s < report.sections(); ++s) {
    const auto listed = report.listed(s);
    // Marks the files whose section lists `to`. The search below queues no others, so it does not
    // wander into files that cannot lead there.
    reaches[report.sectionFile[s]] = std::find(listed.begin(), listed.end(), to) != listed.end();
  }
  // A start that does not reach `to` is answered here, before the groups are worked out; this also
  // covers a start without a section.
  if (!reaches[from]) {
    return {};
  }
  const std::vector<std::vector<NameId>> groups = cycleGroups(report);
  const std::vector<std::int32_t> groupOf = groupNumbers(report, groups);
  Marks marks(names);
  std::vector<NameId> parent(names, kNoName);
  parent[from] = from;
  std::deque<NameId> queue{from};
  while (!queue.empty()) {
    const NameId at = queue.front();
    queue.pop_front();
    std::vector<NameId> next = reducedIncludes(report, groupOf, at, marks);
    if (groupOf[at] >= 0) {
      // The other members first; a file alone on its cycle includes itself.
      const auto& group = groups[static_cast<std::size_t>(groupOf[at])];
      for (const NameId member : group) {
        if (member != at || group.size() == 1) {
          next.push_back(member);
        }
      }
    }
    for (const NameId step : next) {
      // This test comes before the one on reaches[], since `to` need not list itself: when a
      // includes b and b has no section, reaches[b] is false, yet the chain is a, b. It also lets
      // a chain end at its own start, which already has a parent.
      if (step == to) {
        return chainTo(parent, from, at, to);
      }
      if (reaches[step] && parent[step] == kNoName) {
        parent[step] = at;
        queue.push_back(step);
      }
    }
  }
  return {};  // only when the report contradicts itself
}

}  // namespace

// Needs two given names, the start and the end. When both are unknown the note tells only of the
// first. No chain gives 1, as does an unknown name unless the names are strict, which gives 2.
int why(const Report& report, const View* view, const Names& ends, Output& out, std::string& note) {
  const NameFinder finder(report, ends.currentDirectory);
  const NameId fromId = finder.findOne(ends.given[0]);
  const NameId toId = finder.findOne(ends.given[1]);
  if (fromId == kNoName || toId == kNoName) {
    addNote(note, (fromId == kNoName ? ends.given[0] : ends.given[1]) + " is not in the report");
    return ends.strict ? 2 : 1;
  }
  const std::vector<NameId> chain = view != nullptr ? viewChain(*view, report.names.size(), fromId, toId)
                                                    : reportChain(report, fromId, toId);
  for (const NameId id : chain) {
    writeLine(out, report.names.name(id));
  }
  // The caution is for chains from the report alone, where membership of a group does not tell
  // which member makes the include; a view's chain follows recorded includes.
  if (view == nullptr && !chain.empty()) {
    const std::vector<std::int32_t> groupOf = groupNumbers(report, cycleGroups(report));
    if (std::any_of(chain.begin(), chain.end(), [&groupOf](NameId id) { return groupOf[id] >= 0; })) {
      addNote(note,
              "a step into, out of or inside a cycle group may be made by another of its members; "
              "--view DIR gives the direct includes");
    }
  }
  return chain.empty() ? 1 : 0;
}

int direct(const Report& report, const View* view, const Names& name, bool includers, Output& out,
           std::string& note) {
  const NameId id = NameFinder(report, name.currentDirectory).findOne(name.given[0]);
  if (id == kNoName) {
    addNote(note, name.given[0] + " is not in the report");
    return name.strict ? 2 : 1;
  }
  const std::vector<std::vector<NameId>> edges = directEdges(report, view);
  std::vector<NameId> answer;
  // The edges run from includer to included, so the includers are found by searching every file's
  // list. They are sorted by name, while the includes of one file keep the order directEdges gave
  // them.
  if (includers) {
    for (NameId from = 0; from < edges.size(); ++from) {
      if (std::find(edges[from].begin(), edges[from].end(), id) != edges[from].end()) {
        answer.push_back(from);
      }
    }
    std::sort(answer.begin(), answer.end(),
              [&report](NameId a, NameId b) { return report.names.name(a) < report.names.name(b); });
  } else {
    answer = edges[id];
  }
  for (const NameId found : answer) {
    writeLine(out, report.names.name(found));
  }
  return answer.empty() ? 1 : 0;
}

// Writes files with a section that no section lists and whose name has no source suffix. A file on
// a cycle lists itself, so headers that only include each other are not among them.
int dead(const Report& report, Output& out) {
  const std::vector<std::uint32_t> counts = listingCounts(report);
  int status = 1;
  for (SectionId s = 0; s < report.sections(); ++s) {
    const NameId file = report.sectionFile[s];
    if (counts[file] == 0 && !isSourceName(report.names.name(file))) {
      writeLine(out, report.names.name(file));
      status = 0;
    }
  }
  return status;
}

// Sources and headers alike are written; the status is 1 only when the report holds no names.
int order(const Report& report, Output& out) {
  const std::vector<NameId> names = dependenciesFirst(report);
  for (const NameId id : names) {
    writeLine(out, report.names.name(id));
  }
  return names.empty() ? 1 : 0;
}

int list(const Report& report, ListKind kind, Output& out) {
  std::string line;
  // Sections are written in the report's order, each with the length of its list, which includes
  // the file itself when it is on a cycle; the other kinds are chosen by name and sorted.
  if (kind == ListKind::kSections) {
    for (SectionId s = 0; s < report.sections(); ++s) {
      line = std::to_string(report.listed(s).size()) + " ";
      line += report.names.name(report.sectionFile[s]);
      writeLine(out, line);
    }
    return report.sections() == 0 ? 1 : 0;
  }
  const std::vector<std::uint32_t> counts = listingCounts(report);
  std::vector<NameId> chosen;
  for (NameId id = 0; id < report.reportNames; ++id) {
    // kListed takes the names that some section lists; the remaining kind takes those without a
    // section of their own.
    if (kind == ListKind::kListed ? counts[id] > 0 : !report.hasSection(id)) {
      chosen.push_back(id);
    }
  }
  std::sort(chosen.begin(), chosen.end(), [&](NameId a, NameId b) {
    // The most listed come first, and equal counts go by name: c with 5, b with 3 and a with 3
    // give c, a, b. The other kind goes by name alone and is written without counts.
    if (kind == ListKind::kListed && counts[a] != counts[b]) {
      return counts[a] > counts[b];
    }
    return report.names.name(a) < report.names.name(b);
  });
  for (const NameId id : chosen) {
    line = kind == ListKind::kListed ? std::to_string(counts[id]) + " " : std::string();
    line += report.names.name(id);
    writeLine(out, line);
  }
  return chosen.empty() ? 1 : 0;
}

}  // namespace query
