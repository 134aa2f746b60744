// The system's include directories, and which names they hold.
//
// A compiler searches its own directories after those a build gives, so a
// name they hold is the system's unless the tree's evidence says the build
// gives the tree's file (resolution.h). The directories are the host
// compiler's, as `c++ -E -v` lists them, or those given. A name is looked
// up in listings of its directories, each made once and only where the
// directory above has that entry: a large tree asks for tens of thousands
// of names, mostly in a few directories, and most in none of them.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "source_tree.h"
#include "tree_disk.h"

namespace incdepstree {

/// The directories of the "#include <...> search starts here:" list of a
/// compiler's `-E -v` output, in order; a framework directory left out.
std::vector<std::string> searchListOf(std::string_view compilerOutput);

/// The host compiler's directories, asked for at once so that the
/// compiler runs while the tree is walked and read. Those of `c++`, which
/// lists C's too; those of `cc` where `c++` cannot be run.
class HostCompiler {
 public:
  HostCompiler();

  /// Waits for the answer: the directories as the kernel resolves them,
  /// each once, those that are not there left out; `asked` false where
  /// neither compiler could be run. Once only.
  std::vector<std::string> directories(treedisk::Disk& disk, bool& asked);

 private:
  std::unique_ptr<treedisk::Command> asking_;
};

class SystemHeaders {
 public:
  SystemHeaders(treedisk::Disk& disk, std::vector<std::string> directories);

  /// Whether one of the directories holds `name` as a file.
  bool has(std::string_view name);

  /// Whether the directory at `directory` holds `name` as a file, found the
  /// same way: for the directories a build gives out of the tree.
  bool holdsIn(const std::string& directory, std::string_view name);

  [[nodiscard]] const std::vector<std::string>& directories() const { return directories_; }

 private:
  /// A directory's entries, sorted: a listing is made far more often than
  /// it is asked, so it is kept as cheaply as it is made.
  struct Names {
    std::vector<std::string> names;
    [[nodiscard]] bool contains(std::string_view name) const {
      return std::binary_search(names.begin(), names.end(), name, std::less<>());
    }
  };

  /// The names of the entries of the directory at `path`, listed once;
  /// none where it cannot be listed.
  const Names& entriesOf(const std::string& path);

  treedisk::Disk& disk_;
  std::vector<std::string> directories_;
  std::unordered_map<std::string, std::unique_ptr<Names>, NameHash, std::equal_to<>> listed_;
};

}  // namespace incdepstree
