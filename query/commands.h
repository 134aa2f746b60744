// The subcommands, one function each: the report (and the view, when one
// was given) in, the answer written to `out`, the exit status back (0: an
// answer, or a check passed; 1: no answer, or a check failed; 2: a given
// name refused under --strict, or a file that could not be written).
// Messages for standard error, if any, go to `note`, a line each. The rules
// they follow are in analysis.h and the manual, doc/incdeps-query.1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "given_names.h"
#include "output.h"
#include "report.h"
#include "view.h"

namespace query {

enum class Format { kTable, kTsv, kJson };

/// How the names given on the command line are taken.
struct Names {
  std::vector<std::string> given;
  std::string currentDirectory;  // for absolute names; see given_names.h
  bool strict = false;           // a name not in the report is an error (status 2)
};

struct DotOptions {
  bool focused = false;          // false: the whole graph
  std::string focus;             // the focus when focused (the empty name is one)
  std::int64_t depth = 1;        // steps from the focus; -1 for no limit
  bool includers = false;        // the focus's includers instead of its includes
  std::string currentDirectory;  // for an absolute focus; see given_names.h
  std::string rankdir;           // the picture's direction; see dot_picture.h
  std::size_t maxNodes = 0;      // 0: no limit
  bool byDirectory = false;
  bool legend = false;
};

/// Where make puts objects and dependency files.
struct MakeOptions {
  std::string objectDir;  // empty: the object is the source's last part, as gcc names it
  std::string suffix = ".o";
  std::string depfileDir;  // not empty: one dependency file for each source there, nothing on standard output
};

int affected(const Report& report, const Names& changed, bool sourcesOnly, const PathFilter& filter,
             Output& out, std::string& note);
/// `allowedName` names the allow-list in messages; `strict` fails the check
/// on an allowed group that is no cycle group of the report.
int cycles(const Report& report, const std::string& allowed, const std::string& allowedName, bool strict,
           Output& out, std::string& note);
int why(const Report& report, const View* view, const Names& ends, Output& out, std::string& note);
/// The direct includes of the one given name, or with `includers` the
/// files that include it directly; see the manual for the rule without a
/// view.
int direct(const Report& report, const View* view, const Names& name, bool includers, Output& out,
           std::string& note);
int costs(const Report& report, const View* view, Format format, const PathFilter& filter, Output& out);
int json(const Report& report, const View* view, Output& out);
/// Rules for the given sources, or for every source when none is given.
int make(const Report& report, const Names& sources, const MakeOptions& options, Output& out,
         std::string& note);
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

/// Appends `line` to `note`, one message a line.
void addNote(std::string& note, const std::string& line);

}  // namespace query
