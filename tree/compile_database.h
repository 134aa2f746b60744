// Reading a compile database (compile_commands.json) for what it says of includes.
//
// The database is Clang's JSON Compilation Database: an array of objects,
// each with a string `directory`, a string `file` and either `arguments`
// (an array of strings, the command's words) or `command` (one string, a
// shell command line); `arguments` is used when both are there, and every
// other field is skipped whatever its value. The text must be JSON as RFC
// 8259 has it, in UTF-8 (a byte order mark at the start is allowed): a
// number as its grammar writes it, no NaN or Infinity, a control character
// in a string only as an escape; of two fields with one name the last
// counts. A `\u` escape of a lone surrogate, which the grammar allows, is
// kept as that code point's three bytes. The reading is iterative, its
// nesting at most kDeepestNesting, its cost linear in the text.
//
// A `command` is cut into words and its include options read as
// command_options.h says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "command_options.h"
#include "tree_disk.h"

namespace incdepstree {

/// One entry of a compile database.
struct CompileEntry {
  std::string directory;             // joined with `base` when relative
  std::string file;                  // the source, joined with `directory` when relative
  std::vector<BuildOption> options;  // in the command line's order
};

/// Nesting of arrays and objects deeper than this is refused.
inline constexpr std::size_t kDeepestNesting = 256;

/// Parses the text of a compile database. `base` is the directory holding
/// the database file, for a relative `directory` (the paths are absolute
/// when it is). Returns true with `entries` set, in the database's order;
/// or false with `error` set to one line, such as "bad JSON: unterminated
/// string at line 3" or "not a compile database: expected an array at line
/// 1", the line being that of the first error in the text, or of the value
/// found wrong (a JSON error anywhere comes before any of the database's).
bool parseCompileDatabase(std::string_view text, const std::string& base, std::vector<CompileEntry>& entries,
                          std::string& error);

/// Reads the compile database that `build` names: the file, or
/// compile_commands.json in the directory. False with `error` set to the
/// line to say (the path, then why) when it cannot be read or is not one.
bool readCompileDatabase(treedisk::Disk& disk, const std::string& build, std::vector<CompileEntry>& entries,
                         std::string& error);

}  // namespace incdepstree
