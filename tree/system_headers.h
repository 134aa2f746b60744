// The system's include directories, and which names they hold.
//
// A compiler searches its own directories after those a build gives, so a
// name they hold is the system's unless the tree's evidence says the build
// gives the tree's file (resolution.h). The directories are the host
// compiler's, as `cc -E -v` and `c++ -E -v` list them, or those given. A
// name is looked up by listing the directory that would hold it, once for
// each directory: a tree asks for tens of thousands of names, mostly in a
// few directories.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "source_tree.h"
#include "tree_disk.h"

namespace incdepstree {

/// The directories of the "#include <...> search starts here:" list of a
/// compiler's `-E -v` output, in order; a framework directory left out.
std::vector<std::string> searchListOf(std::string_view compilerOutput);

/// The host compiler's directories for C and for C++, those for C++ first,
/// then those only C has. `asked` is false when neither compiler could be
/// run.
std::vector<std::string> hostSystemDirectories(bool& asked);

class SystemHeaders {
 public:
  SystemHeaders(treedisk::Disk& disk, std::vector<std::string> directories);

  /// Whether one of the directories holds `name` as a file.
  bool has(std::string_view name);

  [[nodiscard]] const std::vector<std::string>& directories() const { return directories_; }

 private:
  /// The entries of the directory at `path`, listed once; those that are
  /// no directory, or a link, which may be a file.
  const std::unordered_set<std::string, NameHash, std::equal_to<>>& filesIn(const std::string& path);

  treedisk::Disk& disk_;
  std::vector<std::string> directories_;
  std::unordered_map<std::string, std::unique_ptr<std::unordered_set<std::string, NameHash, std::equal_to<>>>,
                     NameHash, std::equal_to<>>
      listed_;
};

}  // namespace incdepstree
