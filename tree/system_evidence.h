// Whether a found directory gives a name the system also has.
//
// A found directory is a guess at a build's -I. For a name the system has,
// it gives its file only where the tree shows that a build searches it for
// that includer (resolution.h says when); otherwise the include gets the
// system's file. The evidence is gathered as the includes are resolved:
// for each found directory and directory of includers, how many includes
// got a name the system lacks from it, and how many of a name it has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "source_tree.h"
#include "system_headers.h"

namespace incdepstree {

class SystemEvidence {
 public:
  /// `rank` tells the searched directories; `fileCount` numbers the files.
  SystemEvidence(SystemHeaders& system, const std::unordered_map<Directory*, std::size_t>& rank,
                 std::size_t fileCount);

  /// An include of a file of `includers` got from `found` a name the
  /// system lacks.
  void countOwn(const Directory& found, const Directory& includers) { ++counts_[{&found, &includers}].first; }
  /// An include of a file of `includers` would get from `found` a name the
  /// system has.
  void countShared(const Directory& found, const Directory& includers) {
    ++counts_[{&found, &includers}].second;
  }

  /// Whether a build searches `found` for `includer`'s include of `name`,
  /// a name the system has; once every include is counted.
  bool searchedFor(const File& includer, std::string_view name, const Directory& found);

 private:
  struct PairHash {
    std::size_t operator()(const std::pair<const Directory*, const Directory*>& pair) const {
      return std::hash<const void*>{}(pair.first) * 0x9E3779B97F4A7C15U ^
             std::hash<const void*>{}(pair.second);
    }
  };

  /// Whether `includer` is the tree's own copy of a system header.
  bool copiesASystemHeader(const File& includer);

  SystemHeaders& system_;
  const std::unordered_map<Directory*, std::size_t>& rank_;
  std::unordered_map<std::pair<const Directory*, const Directory*>, std::pair<std::size_t, std::size_t>,
                     PairHash>
      counts_;
  std::vector<std::int8_t> copies_;  // by file number, -1 not asked
};

}  // namespace incdepstree
