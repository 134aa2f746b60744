// The include options of a compiler's command line.
//
// A command line is cut into words as a POSIX shell cuts them, with nothing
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

/// The words of a shell command line, cut as above.
std::vector<std::string> splitCommand(std::string_view command);

/// The options of a command's words (the first, the compiler, skipped),
/// relative paths joined with `directory`.
std::vector<BuildOption> buildOptions(const std::vector<std::string>& words, const std::string& directory);

/// `path` joined with `directory`, as an option's or an entry's path is.
std::string joinedPath(const std::string& directory, std::string_view path);

}  // namespace incdepstree
