// Reading a file's include directives, with where each name stands.
//
// A file is read as incdeps reads it: cut at line feeds into lines, a line
// of more than SourceFile::kPieceLength characters cut into pieces of that
// length, each piece examined on its own by the program's own recognisers
// (SourceFile::isIncludeLine and SourceFile::getIncludeName), a byte 0x1A
// ending the contents. What is kept of a directive is its name, whether it
// is quoted and where the name starts in its piece, which is what a
// rewritten name's room depends on. The file is read in blocks through the
// platform layer, so memory does not grow with the length of the file or of
// its lines; the cost is one pass over the bytes and a look at every "#".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform.h"
#include "source_tree.h"

namespace incdepstree {

/// One string for every distinct name, so that names compare and hash by
/// their address once taken.
class NamePool {
 public:
  const std::string* intern(std::string_view name) { return &*names_.emplace(name).first; }

 private:
  std::unordered_set<std::string, NameHash, std::equal_to<>> names_;
};

/// Reads every directive of `file` into `directives`, in the file's order,
/// and the file's length into `size`; a read shorter than asked is taken
/// for the end, as it is for a regular file. Returns 0, or the error that
/// ended the reading; what was read before it is then of no use.
platform::ErrorCode readDirectives(platform::InputFile& file, NamePool& names,
                                   std::vector<Directive>& directives, std::uint64_t& size);

}  // namespace incdepstree
