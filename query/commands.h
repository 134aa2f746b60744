// The subcommands, one function each: the report (and the view, when one
// was given) in, the answer written to `out`, the exit status back (0: an
// answer, or a check passed; 1: no answer, or a check failed). Messages for
// standard error, if any, go to `note`. The rules they follow are in
// analysis.h and the manual, doc/incdeps-query.1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output.h"
#include "report.h"
#include "view.h"

namespace query {

enum class Format { kTable, kTsv, kJson };

struct DotOptions {
  bool focused = false;    // false: the whole graph
  std::string focus;       // the focus when focused (the empty name is one)
  std::int64_t depth = 1;  // steps from the focus; -1 for no limit
  bool includers = false;  // the focus's includers instead of its includes
};

int affected(const Report& report, const std::vector<std::string>& changed, bool sourcesOnly, Output& out);
int cycles(const Report& report, const std::string& allowed, Output& out);
int why(const Report& report, const View* view, const std::string& from, const std::string& to, Output& out,
        std::string& note);
int costs(const Report& report, const View* view, Format format, Output& out);
int json(const Report& report, const View* view, Output& out);
int make(const Report& report, Output& out);
int dot(const Report& report, const View* view, const DotOptions& options, Output& out, std::string& note);
int dead(const Report& report, Output& out);
int order(const Report& report, Output& out);

enum class ListKind { kSections, kUnread, kListed };
/// kSections: every file with a section and how many names it lists, in
/// the report's order; kUnread: the names of the report without a section,
/// bytewise; kListed: every name listed and how many sections list it, most
/// first, then bytewise.
int list(const Report& report, ListKind kind, Output& out);

/// The groups of an allow-list or of `cycles`'s output: names one a line,
/// each group ended by a blank line (or the end of the text).
std::vector<std::vector<std::string>> parseGroups(const std::string& text);

}  // namespace query
