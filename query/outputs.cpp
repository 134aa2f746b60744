// The subcommands that write a format of their own: costs (a table, TSV or
// JSON) and json. See commands.h.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <deque>

#include "analysis.h"
#include "commands.h"
#include "formats.h"

namespace query {

namespace {

// Turns a loaded report, with sizes from an optional view, into a ranking of headers by cost and a
// JSON dump of the report. For costs, rows are worked out over the whole report, sorted, filtered,
// then printed as a table, TSV or JSON. The dump first ranks names bytewise, then writes cycles,
// edges and files in that order, passing one line buffer along that is flushed and cleared as it
// goes. Without a view, byte figures are unknown, and the dump leaves out edges, direct includes
// and sizes.
struct Cost {
  NameId name;
  std::uint64_t includers;  // sources whose section lists it
  std::uint64_t files;      // the header and what its section lists, once each
  std::int64_t own;         // bytes, -1 without a view
  std::int64_t transitive;  // the bytes of those files, -1 without a view
  // Falls back to counting files when there are no bytes. Rows of one run share the unit, since
  // transitive is negative only without a view, so their totals can be compared.
  [[nodiscard]] std::uint64_t total() const {
    return transitive < 0 ? includers * files : includers * static_cast<std::uint64_t>(transitive);
  }
};

std::vector<Cost> headerCosts(const Report& report, const View* view) {
  std::vector<std::uint64_t> includers(report.names.size(), 0);
  std::vector<bool> listed(report.names.size(), false);
  for (SectionId s = 0; s < report.sections(); ++s) {
    const bool source = isSourceName(report.names.name(report.sectionFile[s]));
    for (const NameId id : report.listed(s)) {
      // Marked for sections of headers too, so a header that no source lists still gets a row,
      // with 0 includers and a total of 0.
      listed[id] = true;
      includers[id] += source ? 1 : 0;
    }
  }
  // Names the view gives no size (system headers, generated ones) add nothing.
  auto size = [view](NameId id) -> std::int64_t {
    return view == nullptr ? -1 : std::max<std::int64_t>(view->sizeOf(id), 0);
  };
  std::vector<Cost> costs;
  for (NameId id = 0; id < report.names.size(); ++id) {
    if (!listed[id]) {
      continue;
    }
    // The own size keeps a negative answer, to be shown as unknown, while the transitive sum
    // starts from the clamped one. A header of 100 bytes that lists one of 50 and one of unknown
    // size has 3 files and 150 transitive bytes; with 4 includers its total is 600.
    Cost cost{id, includers[id], 1, view == nullptr ? -1 : view->sizeOf(id), size(id)};
    for (const NameId reached : report.listedBy(id)) {
      // The header was counted when the row was made, so a section that lists its own file must
      // not count it twice.
      if (reached != id) {
        ++cost.files;
        if (view != nullptr) {
          cost.transitive += size(reached);
        }
      }
    }
    costs.push_back(cost);
  }
  std::sort(costs.begin(), costs.end(), [&report](const Cost& a, const Cost& b) {
    if (a.total() != b.total()) {
      return a.total() > b.total();
    }
    // Equal totals fall back to the name, as std::sort keeps no order among equals and the output
    // should not vary.
    return report.names.name(a.name) < report.names.name(b.name);
  });
  return costs;
}

// Only negative values are unknown; 0 is printed as a size.
std::string number(std::int64_t value, const char* unknown) {
  return value < 0 ? unknown : std::to_string(value);
}

// Backslashes are doubled so that an escaped tab can be told from a backslash followed by a t in
// the name itself.
void appendTsvName(std::string& line, std::string_view name) {
  for (const char c : name) {
    if (c == '\\') {
      line += "\\\\";
    } else if (c == '\t') {
      line += "\\t";
    } else {
      line += c;
    }
  }
}

void writeCostsTable(const Report& report, const std::vector<Cost>& costs, bool tsv, Output& out) {
  const std::array<const char*, 5> heads = {"includers", "files", "own_bytes", "transitive_bytes",
                                            "total_bytes"};
  std::string line;
  for (const char* head : heads) {
    line += tsv ? std::string(head) + "\t" : std::string(head) + "  ";
  }
  line += "name\n";
  out.write(line);
  for (const Cost& cost : costs) {
    // Without a view the total column shows a dash, though the rows are still ordered by includers
    // times files.
    const bool known = cost.transitive >= 0;
    const std::array<std::string, 5> cells = {std::to_string(cost.includers), std::to_string(cost.files),
                                              number(cost.own, "-"), number(cost.transitive, "-"),
                                              known ? std::to_string(cost.total()) : std::string("-")};
    line.clear();
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (tsv) {
        line += cells[i] + "\t";
      } else {
        const std::size_t width = std::string_view(heads[i]).size();
        // Right-aligns the cell under its heading: 1234 under own_bytes, 9 wide, gets 5 spaces.
        // The test keeps the unsigned subtraction from wrapping when a number is wider than its
        // heading.
        line += std::string(width > cells[i].size() ? width - cells[i].size() : 0, ' ') + cells[i] + "  ";
      }
    }
    if (tsv) {
      appendTsvName(line, report.names.name(cost.name));
    } else {
      line += report.names.name(cost.name);
    }
    line += '\n';
    out.write(line);
  }
}

void writeCostsJson(const Report& report, const std::vector<Cost>& costs, Output& out) {
  std::string line = "{\"format\": \"incdeps-query costs 1\", \"headers\": [";
  for (std::size_t i = 0; i < costs.size(); ++i) {
    const Cost& cost = costs[i];
    line += i == 0 ? "\n  " : ",\n  ";
    line += "{\"files\": " + std::to_string(cost.files) +
            ", \"includers\": " + std::to_string(cost.includers) + ", \"name\": ";
    appendJsonString(line, report.names.name(cost.name));
    const bool known = cost.transitive >= 0;
    line += ", \"own_bytes\": " + number(cost.own, "null") +
            ", \"total_bytes\": " + (known ? std::to_string(cost.total()) : std::string("null")) +
            ", \"transitive_bytes\": " + number(cost.transitive, "null") + "}";
    out.write(line);
    line.clear();
  }
  // With no rows the line still holds the opening text, so this completes an empty list in a
  // single write.
  line += costs.empty() ? "]}\n" : "\n]}\n";
  out.write(line);
}

}  // namespace

int costs(const Report& report, const View* view, Format format, const PathFilter& filter, Output& out) {
  std::vector<Cost> rows = headerCosts(report, view);
  // Filtering comes after the costs are computed, so headers left out of the output still count in
  // the figures of those that remain.
  std::erase_if(rows, [&](const Cost& cost) { return !filter.keeps(report.names.name(cost.name)); });
  if (format == Format::kJson) {
    writeCostsJson(report, rows, out);
  } else {
    writeCostsTable(report, rows, format == Format::kTsv, out);
  }
  return rows.empty() ? 1 : 0;
}

namespace {

/// Each name's place in bytewise order.
std::vector<std::uint32_t> sortedRanks(const Report& report, std::vector<NameId>& sorted) {
  sorted.resize(report.names.size());
  for (NameId id = 0; id < sorted.size(); ++id) {
    sorted[id] = id;
  }
  std::sort(sorted.begin(), sorted.end(),
            [&report](NameId a, NameId b) { return report.names.name(a) < report.names.name(b); });
  std::vector<std::uint32_t> rank(sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    // The inverse of the sorted list: for names c, a, b numbered 0, 1, 2, sorted is 1, 2, 0 and
    // rank is 2, 0, 1.
    rank[sorted[i]] = static_cast<std::uint32_t>(i);
  }
  return rank;
}

/// Every name as a JSON string followed by ", ", worked out once: a large
/// report lists a name thousands of times.
std::vector<std::string> jsonNames(const Report& report) {
  std::vector<std::string> strings(report.names.size());
  for (NameId id = 0; id < strings.size(); ++id) {
    appendJsonString(strings[id], report.names.name(id));
    strings[id] += ", ";
  }
  return strings;
}

// Drops the two characters of the separator, for a name at the end of a list or outside one. The
// result points into `strings`, which must outlive it.
std::string_view jsonName(const std::vector<std::string>& strings, NameId id) {
  return std::string_view(strings[id]).substr(0, strings[id].size() - 2);
}

/// Sorts `ids`, distinct numbers below `limit`: by a bitmap when they are
/// many for their range, else by comparisons.
void sortDistinct(std::vector<NameId>& ids, std::size_t limit, std::vector<std::uint64_t>& bits) {
  // With a limit of 51200, 99 numbers are sorted by comparisons and 100 go through a bitmap of 800
  // words.
  if (ids.size() * 512 < limit) {  // a scan of limit / 64 words costs more than n log n steps
    std::sort(ids.begin(), ids.end());
    return;
  }
  bits.assign((limit + 63) / 64, 0);
  for (const NameId id : ids) {
    bits[id / 64] |= std::uint64_t{1} << (id % 64);
  }
  ids.clear();
  for (std::size_t word = 0; word < bits.size(); ++word) {
    // Takes the lowest set bit, then clears it with w & (w - 1), so numbers come out ascending:
    // bits 1 and 3 of word 1 give 65 and 67.
    for (std::uint64_t w = bits[word]; w != 0; w &= w - 1) {
      ids.push_back(static_cast<NameId>(word * 64 + static_cast<std::size_t>(std::countr_zero(w))));
    }
  }
}

/// Writes `line`, then the names of `ids` as a JSON list, sorted bytewise:
/// the names' places in bytewise order are sorted as numbers, `ids`
/// holding them then. Each name goes to `out` as it is, not through `line`.
void writeNameList(Output& out, std::string& line, const std::vector<std::string>& strings,
                   std::vector<NameId>& ids, const std::vector<std::uint32_t>& rank,
                   const std::vector<NameId>& sorted, std::vector<std::uint64_t>& bits) {
  // From here on `ids` holds ranks, and stays so after the return; a caller must not use it as
  // name numbers again.
  for (NameId& id : ids) {
    id = rank[id];
  }
  sortDistinct(ids, sorted.size(), bits);
  line += '[';
  out.write(line);
  line.clear();
  // Written as i + 1 < size so that an empty list does not wrap around; the last name is left for
  // the write without a separator.
  for (std::size_t i = 0; i + 1 < ids.size(); ++i) {
    out.write(strings[sorted[ids[i]]]);
  }
  if (!ids.empty()) {
    out.write(jsonName(strings, sorted[ids.back()]));
  }
  line += ']';
}

/// `"edges": [...],` and a line end: each direct include as a list of the
/// includer and the included, by includer bytewise, then in directive order.
void appendEdges(std::string& line, const Report& report, const std::vector<std::vector<NameId>>& edges,
                 const std::vector<NameId>& sorted, const std::vector<std::string>& strings) {
  line += "\"edges\": [";
  bool first = true;
  for (const NameId from : sorted) {
    if (from >= report.reportNames) {
      continue;
    }
    for (const NameId to : edges[from]) {
      line += first ? "\n  [" : ",\n  [";
      first = false;
      // The includer's string already ends in the comma that parts the pair.
      line += strings[from];
      line += jsonName(strings, to);
      line += ']';
    }
  }
  line += first ? "],\n" : "\n],\n";
}

}  // namespace

int json(const Report& report, const View* view, Output& out) {
  std::vector<NameId> sorted;
  const std::vector<std::uint32_t> rank = sortedRanks(report, sorted);
  const std::vector<std::string> strings = jsonNames(report);
  std::vector<std::uint64_t> bits;
  std::string line = "{\"cycles\": [";
  std::vector<std::vector<NameId>> groups = cycleGroups(report);
  for (std::vector<NameId>& group : groups) {
    // Each group is sorted first because the ordering of the groups below compares their front
    // members, which must be their bytewise smallest.
    std::sort(group.begin(), group.end(), [&rank](NameId a, NameId b) { return rank[a] < rank[b]; });
  }
  std::sort(groups.begin(), groups.end(),
            [&rank](const std::vector<NameId>& a, const std::vector<NameId>& b) {
              return rank[a.front()] < rank[b.front()];
            });
  for (std::size_t g = 0; g < groups.size(); ++g) {
    line += g == 0 ? "\n  " : ",\n  ";
    writeNameList(out, line, strings, groups[g], rank, sorted, bits);
  }
  line += groups.empty() ? "],\n" : "\n],\n";
  std::vector<std::vector<NameId>> direct;
  if (view != nullptr) {
    direct = directEdges(report, view);
    appendEdges(line, report, direct, sorted, strings);
    out.write(line);
    line.clear();
  }
  line += "\"files\": [";
  std::vector<NameId> ids;
  bool first = true;
  for (const NameId id : sorted) {
    if (id >= report.reportNames) {
      continue;  // a name of the view alone
    }
    line += first ? "\n  {" : ",\n  {";
    first = false;
    if (view != nullptr) {
      // A copy, since writing the list replaces the numbers by ranks. This list is sorted by name,
      // unlike the edges: z.h included before b.h appears here after it.
      ids = direct[id];
      line += "\"direct\": ";
      writeNameList(out, line, strings, ids, rank, sorted, bits);
      line += ", ";
    }
    const auto listed = report.listedBy(id);
    ids.assign(listed.begin(), listed.end());
    line += "\"includes\": ";
    writeNameList(out, line, strings, ids, rank, sorted, bits);
    line += ", \"name\": ";
    line += jsonName(strings, id);
    line += report.hasSection(id) ? ", \"read\": true" : ", \"read\": false";
    if (view != nullptr) {
      line += ", \"size\": " + number(view->sizeOf(id), "null");
    }
    line += '}';
    out.write(line);
    line.clear();
  }
  line += first ? "],\n" : "\n],\n";
  line += "\"format\": \"incdeps-query json 1\"}\n";
  out.write(line);
  return 0;
}

}  // namespace query
