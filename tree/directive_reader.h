// Reading a file's include directives, with where each name stands.
//
// A file is read as incdeps reads it: cut at line feeds into lines, a line
// of more than SourceFile::kPieceLength characters cut into pieces of that
// length, each piece examined on its own by the program's own recognisers
// (SourceFile::isIncludeLine and SourceFile::getIncludeName), a byte 0x1A
// ending the contents; but blanks, then tabs, may also stand between the
// "#" and "include", as a compiler takes them ("# include"), which the
// report's run then reads as "#include". What is kept of a directive is its name, whether it
// is quoted and where the name starts in its piece, which is what a
// rewritten name's room depends on. The file is read in blocks through the
// platform layer, so memory does not grow with the length of the file or of
// its lines; the cost is one pass over the bytes and a look at every "#".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "name_table.h"
#include "platform.h"
#include "source_tree.h"

namespace incdepstree {

/// One copy and one number for every distinct name, so that what is known
/// of a name is found by its number, with no hashing of its text. The
/// program's own name table: its lookups stay cheap whatever the names.
class NamePool {
 public:
  struct Interned {
    std::string_view text;  // valid as long as the pool
    std::uint32_t id;
  };
  Interned intern(std::string_view name) {
    const auto id = static_cast<std::uint32_t>(table_.insert(name));
    return {table_.names()[id], id};
  }
  /// How many distinct names there are: every number is below it.
  [[nodiscard]] std::size_t size() const { return table_.size(); }
  [[nodiscard]] std::string_view text(std::uint32_t id) const { return table_.names()[id]; }

 private:
  incdeps::NameTable table_;
};

/// Reads every directive of `file` into `directives`, in the file's order,
/// and the file's length into `size`. Returns 0, or the error that ended
/// the reading; what was read before it is then of no use.
platform::ErrorCode readDirectives(platform::InputFile& file, NamePool& names,
                                   std::vector<Directive>& directives, std::uint64_t& size);

}  // namespace incdepstree
