// The subcommands that answer from the closures alone or mostly: affected,
// cycles, why, dead and order. See commands.h.
#include "commands.h"

#include <algorithm>
#include <deque>
#include <set>

#include "analysis.h"

namespace query {

namespace {

void writeLine(Output& out, std::string_view name) {
  out.write(name);
  out.write("\n");
}

}  // namespace

int affected(const Report& report, const std::vector<std::string>& changed, bool sourcesOnly, Output& out) {
  std::vector<bool> isChanged(report.names.size(), false);
  for (const std::string& name : changed) {
    const NameId id = report.names.find(name);
    if (id != kNoName) {
      isChanged[id] = true;
    }
  }
  int status = 1;
  for (SectionId s = 0; s < report.sections(); ++s) {
    const NameId file = report.sectionFile[s];
    if (sourcesOnly && !isSourceName(report.names.name(file))) {
      continue;
    }
    const auto listed = report.listed(s);
    if (isChanged[file] ||
        std::any_of(listed.begin(), listed.end(), [&isChanged](NameId id) { return isChanged[id]; })) {
      writeLine(out, report.names.name(file));
      status = 0;
    }
  }
  return status;
}

std::vector<std::vector<std::string>> parseGroups(const std::string& text) {
  std::vector<std::vector<std::string>> groups(1);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string line = text.substr(at, end - at);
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

int cycles(const Report& report, const std::string& allowed, Output& out) {
  std::set<std::vector<std::string>> allowedSets;
  for (std::vector<std::string>& group : parseGroups(allowed)) {
    std::sort(group.begin(), group.end());
    allowedSets.insert(std::move(group));
  }
  int status = 0;
  for (const std::vector<NameId>& group : cycleGroups(report)) {
    std::vector<std::string> names;
    names.reserve(group.size());
    for (const NameId id : group) {
      names.emplace_back(report.names.name(id));
    }
    std::sort(names.begin(), names.end());
    if (allowedSets.contains(names)) {
      continue;
    }
    for (const NameId id : group) {
      writeLine(out, report.names.name(id));
    }
    out.write("\n");
    status = 1;
  }
  return status;
}

namespace {

/// The chain from `from` to `to` found by a search that reached `to` from
/// `at`, read back along `parent`.
std::vector<NameId> chainTo(const std::vector<NameId>& parent, NameId from, NameId at, NameId to) {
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
  std::vector<NameId> parent(names, kNoName);
  std::deque<NameId> queue{from};
  parent[from] = from;
  while (!queue.empty()) {
    const NameId at = queue.front();
    queue.pop_front();
    for (const NameId next : view.includes(at)) {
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
    reaches[report.sectionFile[s]] = std::find(listed.begin(), listed.end(), to) != listed.end();
  }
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

int why(const Report& report, const View* view, const std::string& from, const std::string& to, Output& out,
        std::string& note) {
  const NameId fromId = report.names.find(from);
  const NameId toId = report.names.find(to);
  if (fromId == kNoName || toId == kNoName) {
    note = (fromId == kNoName ? from : to) + " is not in the report";
    return 1;
  }
  const std::vector<NameId> chain = view != nullptr ? viewChain(*view, report.names.size(), fromId, toId)
                                                    : reportChain(report, fromId, toId);
  for (const NameId id : chain) {
    writeLine(out, report.names.name(id));
  }
  return chain.empty() ? 1 : 0;
}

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

int order(const Report& report, Output& out) {
  const std::vector<NameId> names = dependenciesFirst(report);
  for (const NameId id : names) {
    writeLine(out, report.names.name(id));
  }
  return names.empty() ? 1 : 0;
}

int list(const Report& report, ListKind kind, Output& out) {
  std::string line;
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
    if (kind == ListKind::kListed ? counts[id] > 0 : !report.hasSection(id)) {
      chosen.push_back(id);
    }
  }
  std::sort(chosen.begin(), chosen.end(), [&](NameId a, NameId b) {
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
