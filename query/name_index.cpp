// The names of a report; see name_index.h.
#include "name_index.h"

#include <algorithm>

namespace query {

NameId NameIndex::add(std::string_view name) { return static_cast<NameId>(table_.insert(name)); }

NameId NameIndex::find(std::string_view name) const {
  // Names are only ever added, so a sort of as many names as there are is
  // of the names there are.
  if (sorted_.size() != size()) {
    sorted_.resize(size());
    for (NameId id = 0; id < sorted_.size(); ++id) {
      sorted_[id] = id;
    }
    std::sort(sorted_.begin(), sorted_.end(),
              [this](NameId a, NameId b) { return this->name(a) < this->name(b); });
  }
  const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), name,
                                   [this](NameId id, std::string_view key) { return this->name(id) < key; });
  return at != sorted_.end() && this->name(*at) == name ? *at : kNoName;
}

}  // namespace query
