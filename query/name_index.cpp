// The names of a report and their index; see name_index.h.
#include "name_index.h"

#include "name_hash.h"

namespace query {

namespace {
constexpr std::size_t kFirstSlots = 1024;
}  // namespace

NameIndex::NameIndex() : starts_{0}, slots_(kFirstSlots, kNoName) {}

std::size_t NameIndex::slotOf(std::string_view name, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = static_cast<std::size_t>(hash) & mask;
  // Linear probing: a name is at its hash's slot or in the run after it.
  while (slots_[slot] != kNoName) {
    const NameId id = slots_[slot];
    if (hashes_[id] == hash && incdeps::sameName(this->name(id), name)) {
      return slot;
    }
    slot = (slot + 1) & mask;
  }
  return slot;
}

NameId NameIndex::find(std::string_view name) const { return slots_[slotOf(name, incdeps::hashName(name))]; }

NameId NameIndex::add(std::string_view name) {
  const std::uint64_t hash = incdeps::hashName(name);
  const std::size_t slot = slotOf(name, hash);
  if (slots_[slot] != kNoName) {
    return slots_[slot];
  }
  const auto id = static_cast<NameId>(size());
  bytes_.append(name);
  starts_.push_back(bytes_.size());
  hashes_.push_back(hash);
  slots_[slot] = id;
  if (2 * size() > slots_.size()) {
    grow();
  }
  return id;
}

void NameIndex::grow() {
  std::vector<NameId> old(2 * slots_.size(), kNoName);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (NameId id = 0; id < size(); ++id) {
    std::size_t slot = static_cast<std::size_t>(hashes_[id]) & mask;
    while (slots_[slot] != kNoName) {
      slot = (slot + 1) & mask;
    }
    slots_[slot] = id;
  }
}

}  // namespace query
