// The model check of incdeps-query: on many random include graphs, with
// cycles, files that are only mentioned and names with blanks, `;`, `#`,
// `$`, backslashes and bytes above 127, the report that the naive graph
// prints is read back and every subcommand's answer is compared with one
// worked out the plain way from the graph's direct includes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "analysis.h"
#include "commands.h"
#include "naive_graph.h"
#include "query_support.h"
#include "test_support.h"
#include "view.h"

namespace {

// Draws random include graphs, has NaiveGraph print each one as a report, and compares what the
// query subcommands answer for that report with answers worked out from the graph. A file is an
// index shared by the vectors names, opened, includes, reach and sizes, and sections lists such
// indices. randomModel fills a Model in a fixed order, because each stage reads the one before:
// files, direct includes, their closure, the report text, and the order of sections found in that
// text. The tests then build their expected text from includes and reach, and the view tests also
// write the includes and sizes to a temporary directory for readView.
struct Model {
  std::vector<std::string> names;
  // False marks a file that is only mentioned: its include list stays empty, and the view files
  // give no size for it.
  std::vector<bool> opened;
  std::vector<std::vector<int>> includes;  // direct, in directive order
  // The diagonal carries meaning: reach[a][a] is true just when a lies on a cycle, a self-include
  // counting as one.
  std::vector<std::vector<bool>> reach;    // one edge or more
  // Drawn for unopened files too, so code that adds up bytes has to test opened first.
  std::vector<std::int64_t> sizes;
  std::string report;
  std::vector<int> sections;  // the opened files in the report's order
};

// The names must differ from each other, since the tests map output back to files by name. None
// may hold a newline, because the answers are split into lines. The entry with " includes: "
// inside it resembles a section's heading, but the scan in randomModel also wants a newline right
// after the blank, so it does not stop there.
const std::vector<std::string>& namePool() {
  static const std::vector<std::string> pool = {
      "a.h",        "b.h",           "c.c",       "d e.h",        "semi;.h",     "hash#1.h",      "dollar$.h",
      "back\\ x.h", "caf\xc3\xa9.h", "bad\xff.h", "lib/x.h",      "lib/y.cpp",   "sys/z.h",       " lead.h",
      "end;",       "main.cc",       "u.hpp",     "v.C",          "w",           "x/y/z.h",       "q.h",
      "r.h",        "s.S",           "t.h",       "\"quoted\".h", "tab\there.h", "x includes: y",
  };
  return pool;
}

// Runs one depth-first search per file. The start is not marked at the outset, so it counts as
// reached only if an edge leads back to it: with a including b and b including a, the stack goes
// b, a, b and sets reach[a][b], then reach[a][a].
void closeReach(Model& model) {
  const std::size_t n = model.names.size();
  model.reach.assign(n, std::vector<bool>(n, false));
  for (std::size_t a = 0; a < n; ++a) {
    std::vector<int> stack(model.includes[a].begin(), model.includes[a].end());
    while (!stack.empty()) {
      const auto b = static_cast<std::size_t>(stack.back());
      stack.pop_back();
      // A file can sit on the stack several times, but its includes are pushed only on the first
      // visit. This is what ends the search on a cycle.
      if (!model.reach[a][b]) {
        model.reach[a][b] = true;
        stack.insert(stack.end(), model.includes[b].begin(), model.includes[b].end());
      }
    }
  }
}

// All randomness comes from the one generator, so adding, removing or reordering a draw changes
// this graph and those drawn after it in the same test.
Model randomModel(std::mt19937& random) {
  Model model;
  std::vector<std::string> pool = namePool();
  std::shuffle(pool.begin(), pool.end(), random);
  const int n = std::uniform_int_distribution<int>(1, static_cast<int>(pool.size()))(random);
  const double openShare = std::uniform_real_distribution<double>(0.4, 1.0)(random);
  const double backShare = std::uniform_real_distribution<double>(0.0, 0.3)(random);
  // Zero is allowed and gives a graph without includes, which exercises the empty answers.
  const int maxIncludes = std::uniform_int_distribution<int>(0, 5)(random);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < n; ++i) {
    model.names.push_back(pool[static_cast<std::size_t>(i)]);
    model.opened.push_back(unit(random) < openShare);
    model.sizes.push_back(std::uniform_int_distribution<int>(0, 5000)(random));
  }
  model.opened[0] = true;  // an empty report is not a report
  model.includes.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // A file that was not opened has no known includes, so it can be a target below but not a
    // source of edges.
    if (!model.opened[static_cast<std::size_t>(i)]) {
      continue;
    }
    const int count = std::uniform_int_distribution<int>(0, maxIncludes)(random);
    for (int k = 0; k < count; ++k) {
      const bool back = unit(random) < backShare;
      // Forward edges go to a higher index and cannot close a cycle by themselves; back edges go
      // to 0..i, the file itself included, and can. With n = 5 and i = 2, forward picks 3 or 4 and
      // back picks 0, 1 or 2. The last file has no higher index, so it takes the back range
      // whatever was drawn, which keeps the forward range from being empty.
      const int to = back || i + 1 >= n ? std::uniform_int_distribution<int>(0, i)(random)
                                        : std::uniform_int_distribution<int>(i + 1, n - 1)(random);
      auto& list = model.includes[static_cast<std::size_t>(i)];
      // A repeated target is dropped, so count is an upper limit and each direct include appears
      // once. The view tests compare against these lists without removing duplicates.
      if (std::find(list.begin(), list.end(), to) == list.end()) {
        list.push_back(to);
      }
    }
  }
  closeReach(model);
  NaiveGraph naive;
  // The edges below are given by the model's own indices, so the files are added first and in
  // index order.
  for (int i = 0; i < n; ++i) {
    naive.addFile(model.names[static_cast<std::size_t>(i)], model.opened[static_cast<std::size_t>(i)]);
  }
  for (int i = 0; i < n; ++i) {
    for (const int to : model.includes[static_cast<std::size_t>(i)]) {
      naive.addInclude(i, to);
    }
  }
  model.report = naive.report();
  // The sections' order, read off the report's text.
  std::size_t at = 0;
  // For "File a.h includes: " at the start of the text, at is 0 and end is 8, so the name is the 3
  // characters from position 5. Taking the order from the text avoids repeating the report's
  // sorting rule here.
  while ((at = model.report.find("File ", at)) != std::string::npos) {
    const std::size_t end = model.report.find(" includes: \n", at);
    const std::string name = model.report.substr(at + 5, end - at - 5);
    const auto found = std::find(model.names.begin(), model.names.end(), name);
    model.sections.push_back(static_cast<int>(found - model.names.begin()));
    // Continues after the blank line that closes the section, so the names listed inside a section
    // are not taken for headings. The search starts at end, which also finds the blank line of a
    // section that lists nothing.
    at = model.report.find("\n\n", end) + 2;
  }
  return model;
}

/// The view of the model: its includes and sizes, as incdeps-view writes them.
void writeViewFiles(const Model& model, const std::string& dir) {
  std::filesystem::create_directories(dir + "/.incdeps");
  // The explicit lengths, 24 here and 21 below, count the closing NUL. Building the string from
  // the literal alone would stop before it and leave the header unterminated.
  std::string includes("incdeps-view includes 1\0", 24);
  std::string files("incdeps-view files 1\0", 21);
  for (std::size_t i = 0; i < model.names.size(); ++i) {
    for (const int to : model.includes[i]) {
      const auto t = static_cast<std::size_t>(to);
      // Each include is three NUL-ended fields: the includer, the included name, and that name
      // again if the file was opened, else an empty field. An include of an unopened b.h by a.h is
      // a.h, NUL, b.h, NUL, NUL.
      includes +=
          model.names[i] + '\0' + model.names[t] + '\0' + (model.opened[t] ? model.names[t] : "") + '\0';
    }
    if (model.opened[i]) {
      files += model.names[i] + '\0' + std::to_string(model.sizes[i]) + '\0';
    }
  }
  writeFile(dir + "/.incdeps/includes", includes);
  writeFile(dir + "/.incdeps/files", files);
}

// Uses the program's own rule for what a source is, so the tests check how the subcommands apply
// the rule and not the rule itself.
bool isSource(const std::string& name) { return query::isSourceName(name); }

std::string lines(const Model& model, const std::vector<int>& files) {
  std::string text;
  for (const int f : files) {
    text += model.names[static_cast<std::size_t>(f)] + "\n";
  }
  return text;
}

// True when both files are in one cycle group. For a == b it asks whether the file is on a cycle,
// so it is false for a file outside all cycles; callers that want such a file to count as its own
// group must test equality as well.
bool mutual(const Model& m, int a, int b) {
  return m.reach[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] &&
         m.reach[static_cast<std::size_t>(b)][static_cast<std::size_t>(a)];
}

// Gives names.size() for a name outside the model, a value that is not a valid index.
int indexOf(const Model& m, const std::string& name) {
  return static_cast<int>(std::find(m.names.begin(), m.names.end(), name) - m.names.begin());
}

// Expects each line, the last one included, to end in a newline. Empty text gives no lines, and a
// blank line gives an empty string.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

class QueryModelTest : public ::testing::Test {
 protected:
  // The tests that write a view for each graph run a quarter of these, 100 graphs.
  static constexpr int kGraphs = 400;
  // GoogleTest builds a new fixture for each test, so each one starts from this seed and draws the
  // same graphs whether it runs alone or with the others.
  std::mt19937 random_{27};
};

// A file is affected when it changed itself or reaches a changed file. The answer keeps the
// report's section order, and files without a section are left out even if they changed.
TEST_F(QueryModelTest, Affected) {
  for (int g = 0; g < kGraphs; ++g) {
    const Model m = randomModel(random_);
    const query::Report report = readReportText(m.report);
    std::vector<std::string> changed;
    std::vector<bool> isChanged(m.names.size(), false);
    for (std::size_t i = 0; i < m.names.size(); ++i) {
      // About a quarter of the files change. In a small graph that is often none, which covers the
      // empty answer and its status 1.
      if (random_() % 4 == 0) {
        changed.push_back(m.names[i]);
        isChanged[i] = true;
      }
    }
    // A name unknown to the report must alter neither the output nor the status.
    changed.emplace_back("not-in-the-report.h");
    for (const bool sourcesOnly : {false, true}) {
      std::vector<int> expected;
      for (const int f : m.sections) {
        const auto fi = static_cast<std::size_t>(f);
        // The file's own change is tested apart, because reach[fi][fi] is false for a file outside
        // all cycles.
        bool hit = isChanged[fi];
        for (std::size_t j = 0; j < m.names.size(); ++j) {
          hit = hit || (m.reach[fi][j] && isChanged[j]);
        }
        if (hit && (!sourcesOnly || isSource(m.names[fi]))) {
          expected.push_back(f);
        }
      }
      std::string note;
      const Answer got = collect(
          [&](Output& out) { return query::affected(report, given(changed), sourcesOnly, {}, out, note); });
      ASSERT_EQ(got.out, lines(m, expected)) << m.report;
      EXPECT_EQ(got.status, expected.empty() ? 1 : 0);
    }
  }
}

// Groups come in the order of their first member's section, members in section order too, and a
// blank line closes each group. Looking at sections alone finds all members, since an unopened
// file includes nothing and so cannot be on a cycle.
TEST_F(QueryModelTest, CyclesAndTheirAllowList) {
  for (int g = 0; g < kGraphs; ++g) {
    const Model m = randomModel(random_);
    const query::Report report = readReportText(m.report);
    std::string expected;
    std::vector<bool> done(m.names.size(), false);
    std::vector<std::string> groups;
    for (const int f : m.sections) {
      if (done[static_cast<std::size_t>(f)] || !mutual(m, f, f)) {
        continue;
      }
      std::string group;
      for (const int other : m.sections) {
        if (mutual(m, f, other)) {
          group += m.names[static_cast<std::size_t>(other)] + "\n";
          done[static_cast<std::size_t>(other)] = true;
        }
      }
      groups.push_back(group + "\n");
      expected += group + "\n";
    }
    std::string note;
    const Answer got =
        collect([&](Output& out) { return query::cycles(report, "", "allowed", false, out, note); });
    ASSERT_EQ(got.out, expected) << m.report;
    // Here finding something is the failure: status 1 means that cycles were printed, the reverse
    // of affected and dead.
    EXPECT_EQ(got.status, expected.empty() ? 0 : 1);
    // Allowing the first group leaves the others; allowing all leaves none.
    if (!groups.empty()) {
      // The allow list has the format of the output, so printed groups can be fed straight back
      // in.
      const Answer rest =
          collect([&](Output& out) { return query::cycles(report, groups[0], "allowed", false, out, note); });
      // The first group's text is a prefix of the full output, so cutting it off leaves just the
      // other groups.
      EXPECT_EQ(rest.out, expected.substr(groups[0].size()));
      const Answer none =
          collect([&](Output& out) { return query::cycles(report, expected, "allowed", false, out, note); });
      EXPECT_EQ(none.out, "");
      EXPECT_EQ(none.status, 0);
    }
  }
}

// Without a view, each step of a chain is in the report's closure of the
// step before, and is a direct include, or one into a member of the same
// cycle group, or one inside a cycle group.
TEST_F(QueryModelTest, WhyFromTheReportAlone) {
  for (int g = 0; g < kGraphs; ++g) {
    const Model m = randomModel(random_);
    const query::Report report = readReportText(m.report);
    for (const int from : m.sections) {
      for (std::size_t to = 0; to < m.names.size(); ++to) {
        const auto fi = static_cast<std::size_t>(from);
        const Answer got = collect([&](Output& out) {
          std::string note;
          return query::why(report, nullptr, given({m.names[fi], m.names[to]}), out, note);
        });
        // This also covers from == to for a file outside all cycles: a file does not reach itself
        // without an edge back.
        if (!m.reach[fi][to]) {
          ASSERT_EQ(got.out, "");
          ASSERT_EQ(got.status, 1);
          continue;
        }
        ASSERT_EQ(got.status, 0);
        const std::vector<std::string> chain = splitLines(got.out);
        // Two lines are the least even for from == to, where a chain leaves the file and returns
        // to it, so the name stands at both ends.
        ASSERT_GE(chain.size(), 2U);
        ASSERT_EQ(chain.front(), m.names[fi]);
        ASSERT_EQ(chain.back(), m.names[to]);
        for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
          const int a = indexOf(m, chain[k]);
          const int b = indexOf(m, chain[k + 1]);
          ASSERT_TRUE(m.reach[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)]);
          // Members of a cycle group reach the same files, so a closure cannot show which of them
          // holds an include. A step therefore passes if it stays inside a group, or if some
          // member of a's group directly includes b or a member of b's group. With a and c on a
          // cycle and c including b, the step a to b passes though a does not include b.
          bool explained = mutual(m, a, b);
          for (std::size_t x = 0; x < m.names.size() && !explained; ++x) {
            // The equality test makes a file outside all cycles a group of its own.
            const bool inA = static_cast<int>(x) == a || mutual(m, a, static_cast<int>(x));
            if (!inA) {
              continue;
            }
            for (const int y : m.includes[x]) {
              explained = explained || y == b || mutual(m, b, y);
            }
          }
          ASSERT_TRUE(explained) << chain[k] << " -> " << chain[k + 1] << "\n" << m.report;
        }
      }
    }
  }
}

// With a view, a chain is one of the shortest of direct includes.
TEST_F(QueryModelTest, WhyFromTheView) {
  for (int g = 0; g < kGraphs / 4; ++g) {
    const Model m = randomModel(random_);
    query::Report report = readReportText(m.report);
    TempDir dir;
    writeViewFiles(m, dir.path().string());
    query::View view;
    // readView returns an error text, and an empty one means success.
    ASSERT_EQ(query::readView(dir.path().string(), report, view), "");
    for (std::size_t from = 0; from < m.names.size(); ++from) {
      // Distances by a search from `from`.
      std::vector<int> distance(m.names.size(), -1);
      // The search starts from the direct includes at distance 1 and not from the file at 0, so
      // distance[from] becomes the length of the shortest cycle through it. With a including b and
      // b including a, distance[b] is 1 and distance[a] is 2, for the chain a, b, a.
      std::vector<std::size_t> queue;
      for (const int y : m.includes[from]) {
        if (distance[static_cast<std::size_t>(y)] < 0) {
          distance[static_cast<std::size_t>(y)] = 1;
          queue.push_back(static_cast<std::size_t>(y));
        }
      }
      for (std::size_t q = 0; q < queue.size(); ++q) {
        for (const int y : m.includes[queue[q]]) {
          if (distance[static_cast<std::size_t>(y)] < 0) {
            distance[static_cast<std::size_t>(y)] = distance[queue[q]] + 1;
            queue.push_back(static_cast<std::size_t>(y));
          }
        }
      }
      for (std::size_t to = 0; to < m.names.size(); ++to) {
        const Answer got = collect([&](Output& out) {
          std::string note;
          return query::why(report, &view, given({m.names[from], m.names[to]}), out, note);
        });
        const std::vector<std::string> chain = splitLines(got.out);
        ASSERT_EQ(got.status, distance[to] < 0 ? 1 : 0);
        // A chain has one line more than it has steps. With no chain there are no lines, and 0 - 1
        // matches the -1 of an unreached file.
        ASSERT_EQ(static_cast<int>(chain.size()) - 1, distance[to] < 0 ? -1 : distance[to]) << m.report;
        for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
          const auto& list = m.includes[static_cast<std::size_t>(indexOf(m, chain[k]))];
          // Direct steps together with the right length prove the chain shortest. Its exact course
          // is left open, as several chains may tie.
          ASSERT_NE(std::find(list.begin(), list.end(), indexOf(m, chain[k + 1])), list.end());
        }
      }
    }
  }
}

TEST_F(QueryModelTest, CostsAsTsv) {
  for (int g = 0; g < kGraphs; ++g) {
    const Model m = randomModel(random_);
    query::Report report = readReportText(m.report);
    // Graphs alternate between having a view and not, so both the byte columns and the dashes that
    // replace them are covered.
    const bool withView = g % 2 == 0;
    TempDir dir;
    query::View view;
    if (withView) {
      writeViewFiles(m, dir.path().string());
      ASSERT_EQ(query::readView(dir.path().string(), report, view), "");
    }
    std::set<std::string> expected;  // rows, whose order is checked apart
    for (std::size_t h = 0; h < m.names.size(); ++h) {
      std::uint64_t includers = 0;
      bool listed = false;
      for (const int f : m.sections) {
        const auto fi = static_cast<std::size_t>(f);
        // A file gets a row if some opened file reaches it, so one that nothing includes has none.
        // Its includers are counted among sources alone, and a source on a cycle counts itself.
        listed = listed || m.reach[fi][h];
        includers += m.reach[fi][h] && isSource(m.names[fi]) ? 1 : 0;
      }
      if (!listed) {
        continue;
      }
      // Starts at 1 for the file itself, and the loop skips it, so a file on a cycle is not
      // counted twice. Its bytes are handled the same way, with 0 for an unopened file.
      std::uint64_t files = 1;
      std::int64_t bytes = m.opened[h] ? m.sizes[h] : 0;
      for (std::size_t j = 0; j < m.names.size(); ++j) {
        if (j != h && m.reach[h][j]) {
          ++files;
          bytes += m.opened[j] ? m.sizes[j] : 0;
        }
      }
      std::string name;
      for (const char c : m.names[h]) {
        // A raw tab would split the name into two columns, so it is written as a backslash and a
        // t, and backslashes are doubled to keep the two apart.
        name += c == '\t' ? std::string("\\t") : c == '\\' ? std::string("\\\\") : std::string(1, c);
      }
      // An unopened file shows a dash for its own size even with a view, while its transitive and
      // total bytes remain numbers.
      const std::string own = withView && m.opened[h] ? std::to_string(m.sizes[h]) : "-";
      // The cost over all sources: 3 includers of a file that brings in 1000 bytes make 3000.
      const std::string total =
          withView ? std::to_string(includers * static_cast<std::uint64_t>(bytes)) : "-";
      expected.insert(std::to_string(includers) + "\t" + std::to_string(files) + "\t" + own + "\t" +
                      (withView ? std::to_string(bytes) : "-") + "\t" + total + "\t" + name);
    }
    const Answer got = collect([&](Output& out) {
      return query::costs(report, withView ? &view : nullptr, query::Format::kTsv, {}, out);
    });
    std::vector<std::string> rows = splitLines(got.out);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "includers\tfiles\town_bytes\ttransitive_bytes\ttotal_bytes\tname");
    rows.erase(rows.begin());
    EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()), expected) << m.report;
    // The sets would hide a row printed twice; the count does not.
    EXPECT_EQ(rows.size(), expected.size());
  }
}

TEST_F(QueryModelTest, DeadHeadersAndTheDependenciesFirstOrder) {
  for (int g = 0; g < kGraphs; ++g) {
    const Model m = randomModel(random_);
    const query::Report report = readReportText(m.report);
    std::vector<int> dead;
    for (const int f : m.sections) {
      bool listed = false;
      for (const int other : m.sections) {
        // The file itself is among the others, so a header on a cycle counts as listed and is not
        // dead, even if nothing outside the cycle includes it.
        listed = listed || m.reach[static_cast<std::size_t>(other)][static_cast<std::size_t>(f)];
      }
      if (!listed && !isSource(m.names[static_cast<std::size_t>(f)])) {
        dead.push_back(f);
      }
    }
    const Answer gotDead = collect([&](Output& out) { return query::dead(report, out); });
    ASSERT_EQ(gotDead.out, lines(m, dead));
    EXPECT_EQ(gotDead.status, dead.empty() ? 1 : 0);

    const Answer got = collect([&](Output& out) { return query::order(report, out); });
    const std::vector<std::string> order = splitLines(got.out);
    // Every name of the report once, each after all it reaches but its own cycle group.
    std::vector<int> position(m.names.size(), -1);
    for (std::size_t p = 0; p < order.size(); ++p) {
      const int i = indexOf(m, order[p]);
      ASSERT_LT(i, static_cast<int>(m.names.size()));
      ASSERT_EQ(position[static_cast<std::size_t>(i)], -1);
      position[static_cast<std::size_t>(i)] = static_cast<int>(p);
    }
    // No name came twice above, so an equal count also rules out a missing one. Without this a
    // missing file would pass the order check below, because its position of -1 is less than any
    // other.
    ASSERT_EQ(order.size(), report.names.size());
    for (std::size_t a = 0; a < m.names.size(); ++a) {
      for (std::size_t b = 0; b < m.names.size(); ++b) {
        // Only one-way reach fixes an order. Inside a cycle group each file depends on the others,
        // so no order could satisfy them all.
        if (m.reach[a][b] && !m.reach[b][a]) {
          ASSERT_LT(position[b], position[a]) << m.names[a] << " reaches " << m.names[b];
        }
      }
    }
  }
}

/// make's spelling of a name, written out the long way.
std::string naiveMakeName(const std::string& name) {
  std::string out;
  int backslashes = 0;
  for (const char c : name) {
    if (c == ' ' || c == '\t') {
      out += std::string(static_cast<std::size_t>(backslashes) + 1, '\\');
    }
    if (c == '$') {
      out += '$';
    }
    if (c == '#') {
      out += '\\';
    }
    out += c;
    // Counts the backslashes of the input directly before the next character, not the ones added
    // as escapes.
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  return out;
}

TEST_F(QueryModelTest, MakeRulesUnwrapped) {
  for (int g = 0; g < kGraphs; ++g) {
    const Model m = randomModel(random_);
    const query::Report report = readReportText(m.report);
    std::string expected;
    for (const int f : m.sections) {
      const auto fi = static_cast<std::size_t>(f);
      if (!isSource(m.names[fi])) {
        continue;
      }
      // For lib/y.cpp the target is y.o. Without a slash rfind gives npos, and adding 1 wraps to
      // 0, which keeps the whole name.
      std::string base = m.names[fi].substr(m.names[fi].rfind('/') + 1);
      base = base.substr(0, base.rfind('.'));
      expected += naiveMakeName(base) + ".o: " + naiveMakeName(m.names[fi]);
      std::string phony;
      for (const int h : m.sections) {
        // The source is already the first prerequisite, so it is skipped if a cycle leads back to
        // it. Headers without a section are not listed.
        if (h != f && m.reach[fi][static_cast<std::size_t>(h)]) {
          expected += " " + naiveMakeName(m.names[static_cast<std::size_t>(h)]);
          // Each header also gets a rule with no prerequisites or recipe, so make does not stop
          // when a header has been deleted. These rules follow the source's own rule.
          phony += naiveMakeName(m.names[static_cast<std::size_t>(h)]) + ":\n";
        }
      }
      expected += "\n" + phony;
    }
    std::string note;
    const Answer got = collect([&](Output& out) { return query::make(report, {}, {}, out, note); });
    std::string unwrapped = got.out;
    // A wrap is four characters: blank, backslash, newline, blank. Turning each into one blank
    // gives the single long line expected, so the comparison does not depend on where lines break.
    for (std::size_t at = 0; (at = unwrapped.find(" \\\n ", at)) != std::string::npos;) {
      unwrapped.replace(at, 4, " ");
    }
    ASSERT_EQ(unwrapped, expected) << m.report;
    for (const std::string& line : splitLines(got.out)) {
      // A wrapped line has a single name past the width of gcc's.
      if (line.size() > 75) {
        EXPECT_EQ(line.substr(1).find(' '), std::string::npos) << line;
      }
    }
  }
}

/// The edges of a DOT text as (from, to) names, and whether each is red.
std::vector<std::pair<std::string, std::string>> dotEdges(const std::string& text, bool red) {
  std::vector<std::pair<std::string, std::string>> edges;
  for (const std::string& line : splitLines(text)) {
    if (line.find("\" -> \"") == std::string::npos ||
        (line.find("[color=red]") != std::string::npos) != red) {
      continue;
    }
    // Takes at on the opening quote and leaves it just past the closing one. A backslash is
    // dropped and the character after it kept, so an escaped quote does not end the name.
    auto unquote = [](const std::string& s, std::size_t& at) {
      std::string name;
      for (++at; s[at] != '"'; ++at) {
        if (s[at] == '\\') {
          ++at;
        }
        name += s[at];
      }
      ++at;
      return name;
    };
    std::size_t at = line.find('"');
    // The first name is read in a statement of its own, since both calls move the same position
    // and the second must start where the first ended.
    std::string from = unquote(line, at);
    at = line.find('"', at);
    edges.emplace_back(from, unquote(line, at));
  }
  return edges;
}

// The picture's black edges are the transitive reduction of the graph of
// cycle groups: from each file, one edge to each group it reaches that
// nothing else it reaches (outside both groups) reaches.
TEST_F(QueryModelTest, DotIsTheReductionOfTheCycleGroups) {
  for (int g = 0; g < kGraphs; ++g) {
    const Model m = randomModel(random_);
    const query::Report report = readReportText(m.report);
    const Answer got = collect([&](Output& out) {
      std::string note;
      return query::dot(report, nullptr, {}, out, note);
    });
    std::map<std::pair<int, int>, int> count;  // (file, group's least member) -> edges
    const auto edges = dotEdges(got.out, false);
    std::size_t expectedEdges = 0;
    for (const auto& [from, to] : edges) {
      const int a = indexOf(m, from);
      const int b = indexOf(m, to);
      // An edge into a cycle group may end at any member, so it is filed under the member with the
      // lowest index. A file outside all cycles stands for itself.
      int least = b;
      for (std::size_t x = 0; x < m.names.size(); ++x) {
        if (mutual(m, b, static_cast<int>(x))) {
          least = std::min(least, static_cast<int>(x));
        }
      }
      ++count[{a, least}];
    }
    for (const int f : m.sections) {
      const auto fi = static_cast<std::size_t>(f);
      for (std::size_t z = 0; z < m.names.size(); ++z) {
        const int zi = static_cast<int>(z);
        bool least = true;
        for (std::size_t x = 0; x < z; ++x) {
          least = least && !mutual(m, zi, static_cast<int>(x));
        }
        // Each target group is checked once, through its lowest member. The file's own group is
        // skipped because edges inside it are not black.
        if (!m.reach[fi][z] || mutual(m, f, zi) || !least) {
          continue;
        }
        // An edge is left out when a file outside both groups lies between. If a includes b and c,
        // and b includes c, then b covers a to c, and just a to b and b to c are drawn.
        bool covered = false;
        for (std::size_t w = 0; w < m.names.size(); ++w) {
          const int wi = static_cast<int>(w);
          covered = covered ||
                    (m.reach[fi][w] && !mutual(m, f, wi) && !mutual(m, zi, wi) && wi != zi && m.reach[w][z]);
        }
        expectedEdges += covered ? 0 : 1;
        const auto found = count.find({f, zi});
        ASSERT_EQ(found == count.end() ? 0 : found->second, covered ? 0 : 1)
            << m.names[fi] << " -> " << m.names[z] << "\n"
            << m.report << got.out;
      }
    }
    // The loop looks up just the pairs it expects, so the total is what reveals a black edge
    // elsewhere, such as one inside a cycle group.
    EXPECT_EQ(edges.size(), expectedEdges);
  }
}

// With a view, the picture's edges are the direct includes, once each, red
// between two files that reach each other.
TEST_F(QueryModelTest, DotWithAViewDrawsTheDirectIncludes) {
  for (int g = 0; g < kGraphs / 4; ++g) {
    const Model m = randomModel(random_);
    query::Report report = readReportText(m.report);
    TempDir dir;
    writeViewFiles(m, dir.path().string());
    query::View view;
    ASSERT_EQ(query::readView(dir.path().string(), report, view), "");
    std::set<std::pair<std::string, std::string>> black;
    std::set<std::pair<std::string, std::string>> red;
    for (std::size_t i = 0; i < m.names.size(); ++i) {
      for (const int t : m.includes[i]) {
        (mutual(m, static_cast<int>(i), t) ? red : black)
            .emplace(m.names[i], m.names[static_cast<std::size_t>(t)]);
      }
    }
    const Answer got = collect([&](Output& out) {
      std::string note;
      return query::dot(report, &view, {}, out, note);
    });
    const auto gotBlack = dotEdges(got.out, false);
    const auto gotRed = dotEdges(got.out, true);
    EXPECT_EQ(std::set(gotBlack.begin(), gotBlack.end()), black) << m.report;
    EXPECT_EQ(std::set(gotRed.begin(), gotRed.end()), red) << m.report;
    // Sets merge repeated edges, so comparing the sizes is what proves that each edge is drawn
    // once.
    EXPECT_EQ(gotBlack.size() + gotRed.size(), black.size() + red.size());
  }
}

// With a view, direct gives each file's direct includes in directive order
// and, with --includers, the files that include it, bytewise; without one,
// each include it gives outside cycle groups is a direct include.
TEST_F(QueryModelTest, DirectIncludesAndIncluders) {
  for (int g = 0; g < kGraphs / 4; ++g) {
    const Model m = randomModel(random_);
    query::Report report = readReportText(m.report);
    TempDir dir;
    writeViewFiles(m, dir.path().string());
    query::View view;
    ASSERT_EQ(query::readView(dir.path().string(), report, view), "");
    for (std::size_t f = 0; f < m.names.size(); ++f) {
      // A file that was not opened and that no opened file reaches does not occur in the report,
      // so there is nothing to ask about it.
      if (report.names.find(m.names[f]) == query::kNoName) {
        continue;  // not a name of the report
      }
      std::vector<int> includers;
      for (std::size_t i = 0; i < m.names.size(); ++i) {
        const auto& list = m.includes[i];
        if (std::find(list.begin(), list.end(), static_cast<int>(f)) != list.end()) {
          includers.push_back(static_cast<int>(i));
        }
      }
      // std::string compares characters as unsigned bytes, so the name with byte 0xff sorts after
      // ASCII letters even where char is signed.
      std::sort(includers.begin(), includers.end(), [&m](int a, int b) {
        return m.names[static_cast<std::size_t>(a)] < m.names[static_cast<std::size_t>(b)];
      });
      std::string note;
      const Answer includes = collect(
          [&](Output& out) { return query::direct(report, &view, given({m.names[f]}), false, out, note); });
      ASSERT_EQ(includes.out, lines(m, m.includes[f])) << m.report;
      const Answer by = collect(
          [&](Output& out) { return query::direct(report, &view, given({m.names[f]}), true, out, note); });
      ASSERT_EQ(by.out, lines(m, includers)) << m.report;
      const Answer derived = collect(
          [&](Output& out) { return query::direct(report, nullptr, given({m.names[f]}), false, out, note); });
      for (const std::string& name : splitLines(derived.out)) {
        const int to = indexOf(m, name);
        const auto& list = m.includes[f];
        // If either end is on a cycle, the closure cannot tell which member holds the include, so
        // the step is accepted without a direct edge.
        const bool inGroup = mutual(m, to, to) || mutual(m, static_cast<int>(f), static_cast<int>(f));
        ASSERT_TRUE(inGroup || std::find(list.begin(), list.end(), to) != list.end())
            << m.names[f] << " -> " << name << "\n"
            << m.report;
      }
    }
  }
}

/// A name of the pool as a JSON string: its only bytes that need a word are
/// `"`, `\`, a tab and the byte 0xff, which is no part of UTF-8.
std::string naiveJson(const std::string& name) {
  std::string out = "\"";
  for (const char c : name) {
    if (c == '"' || c == '\\') {
      out += std::string("\\") + c;
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\xff') {
      // The stray byte becomes a lone low surrogate, 0xdc00 + 0xff = 0xdcff, so it stays distinct
      // from real text. The two bytes of é are valid UTF-8 and pass unchanged.
      out += "\\udcff";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Takes the list by value because it sorts it. An empty list gives "[]".
std::string naiveJsonList(const Model& m, std::vector<int> files) {
  std::sort(files.begin(), files.end(), [&m](int a, int b) {
    return std::string_view(m.names[static_cast<std::size_t>(a)]) <
           std::string_view(m.names[static_cast<std::size_t>(b)]);
  });
  std::string out = "[";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out += (i == 0 ? "" : ", ") + naiveJson(m.names[static_cast<std::size_t>(files[i])]);
  }
  return out + "]";
}

TEST_F(QueryModelTest, Json) {
  for (int g = 0; g < kGraphs; ++g) {
    const Model m = randomModel(random_);
    const query::Report report = readReportText(m.report);
    // The report's names: the opened files and everything they reach.
    std::vector<int> named;
    for (std::size_t i = 0; i < m.names.size(); ++i) {
      bool listed = false;
      for (const int f : m.sections) {
        listed = listed || m.reach[static_cast<std::size_t>(f)][i];
      }
      if (m.opened[i] || listed) {
        named.push_back(static_cast<int>(i));
      }
    }
    std::vector<std::vector<int>> groups;
    std::vector<bool> grouped(m.names.size(), false);
    // Groups are found in index order, which does not matter: members are sorted when a group is
    // written, and the groups themselves afterwards.
    for (const int f : named) {
      if (grouped[static_cast<std::size_t>(f)] || !mutual(m, f, f)) {
        continue;
      }
      groups.emplace_back();
      for (const int other : named) {
        if (mutual(m, f, other)) {
          groups.back().push_back(other);
          grouped[static_cast<std::size_t>(other)] = true;
        }
      }
    }
    std::vector<std::string> groupTexts;
    for (const auto& group : groups) {
      groupTexts.push_back(naiveJsonList(m, group));
    }
    std::sort(groupTexts.begin(), groupTexts.end(), [&](const std::string& a, const std::string& b) {
      // By each group's first name.
      return a.substr(1) < b.substr(1);
    });
    std::string expected = "{\"cycles\": [";
    for (std::size_t k = 0; k < groupTexts.size(); ++k) {
      expected += (k == 0 ? "\n  " : ",\n  ") + groupTexts[k];
    }
    // With no cycles the bracket closes on the same line, as "[]"; otherwise it goes on a line of
    // its own after the last group.
    expected += groupTexts.empty() ? "],\n\"files\": [" : "\n],\n\"files\": [";
    std::vector<int> sorted = named;
    std::sort(sorted.begin(), sorted.end(), [&m](int a, int b) {
      return std::string_view(m.names[static_cast<std::size_t>(a)]) <
             std::string_view(m.names[static_cast<std::size_t>(b)]);
    });
    for (std::size_t k = 0; k < sorted.size(); ++k) {
      const auto f = static_cast<std::size_t>(sorted[k]);
      std::vector<int> reached;
      for (std::size_t j = 0; j < m.names.size(); ++j) {
        if (m.opened[f] && m.reach[f][j]) {
          reached.push_back(static_cast<int>(j));
        }
      }
      // The whole text is compared, so key order, blanks and line breaks count as well as the
      // data. An unopened file still gets an entry, with an empty list and "read" false, which
      // tells it from an opened file without includes.
      expected += (k == 0 ? "\n  {" : ",\n  {") + std::string("\"includes\": ") + naiveJsonList(m, reached) +
                  ", \"name\": " + naiveJson(m.names[f]) + ", \"read\": " + (m.opened[f] ? "true" : "false") +
                  "}";
    }
    expected += "\n],\n\"format\": \"incdeps-query json 1\"}\n";
    const Answer got = collect([&](Output& out) { return query::json(report, nullptr, out); });
    ASSERT_EQ(got.out, expected) << m.report;
  }
}

}  // namespace
