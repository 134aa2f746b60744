// The files of a tree as the report's run reads them: every include's name
// replaced by the tree path of the file it gets.
//
// The core reads through platform::FileSystem; this one gives it, for each
// file read, its directives alone, one a line, each naming the tree path of
// the file it gets (the name as written where it gets none, or where the
// path cannot be written in its directive: too long for the directive's
// piece, or holding a delimiter or a line feed). Everything else a file
// holds is no directive and changes nothing in the report, so the tree's
// text is read once, when its directives are taken, and never held.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "messages.h"
#include "platform.h"
#include "source_tree.h"

namespace incdepstree {

/// How a directive's name reads in the report's run.
enum class Naming : std::uint8_t { kAsWritten, kRewritten, kTooLong, kDelimiter };

/// What the name of `directive`, resolved, becomes.
Naming namingOf(const Directive& directive);

class RewrittenFiles : public platform::FileSystem {
 public:
  /// The files of `files` (resolved, kept by reference), by tree path.
  /// Says in each directive how its name reads.
  explicit RewrittenFiles(const std::vector<File*>& files);

  /// How many files have a name rewritten, and the tree paths that a
  /// directive could not name.
  [[nodiscard]] std::size_t rewrittenCount() const { return rewritten_; }
  [[nodiscard]] const std::vector<Unnamed>& unnamed() const { return unnamed_; }

  std::unique_ptr<platform::InputFile> openForReading(const char* name) override;

 private:
  const std::vector<File*>& files_;
  std::size_t next_ = 0;  // the file asked for next, as the files come in order
  std::unordered_map<std::string_view, const File*, NameHash> byPath_;  // made when asked out of order
  std::size_t rewritten_ = 0;
  std::vector<Unnamed> unnamed_;
};

}  // namespace incdepstree
