// How a name is written in each output format, one function a format, so
// that every subcommand writes a name the same way:
//
// - make: as gcc writes a dependency file: `$` as `$$`, `#` as `\#`, a
//   blank or a tab with a backslash before it, and the backslashes just
//   before a blank or tab doubled.
// - JSON: a string; `"`, `\` and the control bytes escaped, UTF-8 as it is,
//   and each byte that is not part of valid UTF-8 as the lone surrogate
//   U+DC00 + byte (`\udcXX`), as Python's "surrogateescape" reads it back.
// - DOT: a double-quoted ID; `"` and `\` after a backslash, and a line feed
//   or CR as `\n` and `\r`.
#pragma once

#include <string>
#include <string_view>

namespace query {

void appendMakeName(std::string& out, std::string_view name);
void appendJsonString(std::string& out, std::string_view bytes);
void appendDotString(std::string& out, std::string_view name);

}  // namespace query
