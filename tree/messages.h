// What incdeps-tree says on standard error about a tree it resolved.
//
// The directories given and searched, the names whose file depends on the
// source compiled (most includes first, with the file each include got and
// where else the name is), the counts of files and of names the tree does
// not hold, and every part of the tree that could not be read or whose
// directive could not be rewritten. A name in a message has its control
// bytes and backslashes escaped, so that one message stays one line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "build_resolution.h"
#include "resolution.h"
#include "source_tree.h"

namespace incdepstree {

/// A name for a message line: control bytes (and DEL) escaped as \xNN, a
/// line feed as \n, a backslash doubled; every other byte as it is.
std::string shown(std::string_view name);

/// The line that says what a compile database gave.
std::string buildLine(const BuildSummary& summary);

/// A tree path that no directive of its includer can name, and why.
struct Unnamed {
  std::string includer;
  std::string path;
  std::string why;
};

struct Messages {
  std::vector<std::string> lines;  // without the program's prefix or a line end
  bool exact = true;
};

/// The messages of a run. `rewritten` counts the files with a name
/// rewritten; `clashes` are names kept as written that are also files of
/// the report.
Messages messagesFor(Tree& tree, const Resolution& result, const std::vector<File*>& files,
                     std::size_t rewritten, const std::vector<Unnamed>& unnamed,
                     const std::vector<std::string>& clashes);

}  // namespace incdepstree
