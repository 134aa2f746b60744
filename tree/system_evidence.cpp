// Whether a found directory gives a name the system also has; see
// system_evidence.h.
#include "system_evidence.h"

namespace incdepstree {
namespace {

/// Whether `includer` is a header in a part of a searched directory other
/// than the root (the first directory of its path there) that `name` is in
/// too.
bool inTheNamesPart(const File& includer, std::string_view name,
                    const std::unordered_map<Directory*, std::size_t>& rank) {
  for (Directory* above = includer.directory; above != nullptr && above->pathParent != nullptr;
       above = above->pathParent) {
    if (!rank.contains(above)) {
      continue;
    }
    const std::string_view below = std::string_view(includer.path).substr(above->path.size() + 1);
    const std::size_t slash = below.find('/');
    if (slash != std::string_view::npos && name.size() > slash &&
        name.substr(0, slash + 1) == below.substr(0, slash + 1)) {
      return true;
    }
  }
  return false;
}

/// Whether `includer` is the tree's own copy of a system header: its path
/// below a searched directory is a name the system has, as the kernel's
/// include/uapi/linux/types.h is <linux/types.h>. Such a header's includes
/// stay among the tree's own copies.
bool copiesSystemHeader(const File& includer, SystemHeaders& system,
                        const std::unordered_map<Directory*, std::size_t>& rank) {
  for (Directory* above = includer.directory; above != nullptr; above = above->pathParent) {
    if (!rank.contains(above)) {
      continue;
    }
    const std::string_view below =
        std::string_view(includer.path).substr(above->path.empty() ? 0 : above->path.size() + 1);
    if (system.has(below)) {
      return true;
    }
  }
  return false;
}

}  // namespace

SystemEvidence::SystemEvidence(SystemHeaders& system, const std::unordered_map<Directory*, std::size_t>& rank,
                               std::size_t fileCount)
    : system_(system), rank_(rank), copies_(fileCount, -1) {}

bool SystemEvidence::copiesASystemHeader(const File& includer) {
  std::int8_t& known = copies_[includer.number];
  if (known < 0) {
    known = copiesSystemHeader(includer, system_, rank_) ? 1 : 0;
  }
  return known != 0;
}

bool SystemEvidence::searchedFor(const File& includer, std::string_view name, const Directory& found) {
  const Directory& includers = *includer.directory;
  const auto counts = counts_.at({&found, &includers});
  return isWithin(includers, found) || counts.first > counts.second ||
         inTheNamesPart(includer, name, rank_) || copiesASystemHeader(includer);
}

}  // namespace incdepstree
