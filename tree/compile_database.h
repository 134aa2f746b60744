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
// A `command` is cut into words as a POSIX shell cuts them, with nothing
// expanded: blanks, tabs and line feeds separate words; '...' is literal;
// in "..." a backslash escapes only `"`, `\`, `$`, `` ` `` and a line
// feed; elsewhere it escapes the next character; a backslash and a line
// feed together are removed; a quote left open runs to the end. Variables,
// globs, comments and operators are not interpreted, and Windows command
// lines (backslashes as separators, cmd.exe quoting) are not read as such.
//
// Of the words, the first (the compiler) is skipped, and the options that
// say where includes are found are kept in order, as gcc reads them, each
// with its value joined or as the next word. The options known to take the
// next word as their value (-o, -D, -MF, -Xclang...) have it skipped, so
// that it is never read as an option. A relative path is joined to the
// entry's directory with "/" ("./" at its start dropped, "." or nothing
// being the directory itself); nothing else is made of it, ".." included.
// A path is absolute when it starts with "/" or "\", or with a drive letter,
// ":" and "/" or "\". -I- and "=" or $SYSROOT at the start of a directory
// are not interpreted, nor response files (@FILE).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace incdepstree {

/// An option of a compiler's command line that says where includes are found.
struct BuildOption {
  enum class Kind : std::uint8_t {
    kQuote,     // -iquote DIR
    kAngled,    // -I DIR, --include-directory=DIR
    kSystem,    // -isystem DIR
    kAfter,     // -idirafter DIR, --include-directory-after=DIR
    kInclude,   // -include FILE, --include=FILE
    kNoStdInc,  // -nostdinc
    kSysroot,   // --sysroot=DIR, -isysroot DIR
  };
  Kind kind;
  std::string path;  // joined with the entry's directory when relative; empty for kNoStdInc
  friend bool operator==(const BuildOption&, const BuildOption&) = default;
};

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

/// The words of a shell command line, as `command` is cut.
std::vector<std::string> splitCommand(std::string_view command);

/// The options of a command's words (the first, the compiler, skipped),
/// relative paths joined with `directory`.
std::vector<BuildOption> buildOptions(const std::vector<std::string>& words, const std::string& directory);

/// `path` joined with `directory`, as an option's or an entry's path is.
std::string joinedPath(const std::string& directory, std::string_view path);

}  // namespace incdepstree
