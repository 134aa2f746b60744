// The name table; see name_table.h.
//
// Open addressing with linear probing: a name's home place is its hash
// modulo the size of the index (a power of two), and a lookup walks from
// there to the first free place. Places are never freed one by one, so a
// name that is in the index lies between its home place and the first free
// place after it, and the walk finds it. The index is kept at most half full,
// so that walks are short and a free place always exists. A place holds the
// low 32 bits of the hash beside the number, so that most places of other
// names are passed over without touching their bytes, and growing the index
// (to at most 2^32 places, twice the largest number of files) needs no hash
// computed again. Names are copied into chunks that never move: the views
// handed out stay valid as the table grows.
#include "name_table.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "name_hash.h"

namespace incdeps {

std::uint64_t NameTable::hashOf(std::string_view name) const {
  return keyed_ ? keyedHashName(name, key_) : hashName(name);
}

Index NameTable::insert(std::string_view name) { return insert(name, hashOf(name)); }

void NameTable::insertAll(const std::string_view* names, std::size_t count, Index* files) {
  if (names_.size() * 2 >= slots_.size()) {
    growIndex();
  }
  // Reading the home place of every name first lets the memory fetch
  // them side by side; each lookup then finds its place in the cache.
  std::uint64_t hashes[kAtOnce];
  const std::size_t mask = slots_.size() - 1;
  std::uint32_t seen = 0;
  for (std::size_t k = 0; k < count; ++k) {
    hashes[k] = hashOf(names[k]);
    seen ^= slots_[hashes[k] & mask].hash;
  }
  placesSeen_ = seen;
  for (std::size_t k = 0; k < count; ++k) {
    // Most names of a run are met again: a name already in the index is
    // found here, with no growth to check and no number to give.
    const Index known = find(names[k], hashes[k]);
    if (known >= 0) {
      files[k] = known;
      continue;
    }
    const bool wasKeyed = keyed_;
    files[k] = insert(names[k], hashes[k]);
    if (keyed_ != wasKeyed) {
      for (std::size_t later = k + 1; later < count; ++later) {
        hashes[later] = hashOf(names[later]);
      }
    }
  }
}

Index NameTable::find(std::string_view name, std::uint64_t hash) const {
  const auto tag = static_cast<std::uint32_t>(hash);
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hash & mask;
  // A walk too long for the fast hash is left to insert, which changes the
  // hash.
  for (std::size_t walked = 0; walked <= kLongestWalk; ++walked, at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.file < 0) {
      return -1;
    }
    if (slot.hash == tag && sameName(names_[static_cast<std::size_t>(slot.file)], name)) {
      return slot.file;
    }
  }
  return -1;
}

Index NameTable::insert(std::string_view name, std::uint64_t hash) {
  if (names_.size() * 2 >= slots_.size()) {
    growIndex();
  }
  const auto tag = static_cast<std::uint32_t>(hash);
  const std::size_t mask = slots_.size() - 1;
  std::size_t walked = 0;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.file < 0) {
      if (names_.size() >= static_cast<std::size_t>(std::numeric_limits<Index>::max())) {
        throw std::length_error("too many files");
      }
      const auto index = static_cast<Index>(names_.size());
      names_.push_back(storeName(name));
      slot = {tag, index};
      return index;
    }
    if (slot.hash == tag && sameName(names_[static_cast<std::size_t>(slot.file)], name)) {
      return slot.file;
    }
    if (++walked > kLongestWalk && !keyed_) {
      useKeyedHash();
      return insert(name, hashOf(name));
    }
  }
}

void NameTable::growIndex() {
  // The tag holds the low 32 bits of the hash, which place a file in an index
  // of up to 2^32 places: twice the largest number of files.
  std::size_t size = slots_.empty() ? 64 : slots_.size() * 2;
  while (size <= 2 * names_.size()) {
    size *= 2;
  }
  if (!buildIndex(size, slots_.empty())) {
    useKeyedHash();
  }
}

bool NameTable::buildIndex(std::size_t size, bool rehash) {
  std::vector<Slot> grown(size);
  const std::size_t mask = size - 1;
  auto place = [&](Slot slot) {
    std::size_t at = slot.hash & mask;
    for (std::size_t walked = 0; grown[at].file >= 0; at = (at + 1) & mask) {
      if (++walked > kLongestWalk && !keyed_) {
        return false;
      }
    }
    grown[at] = slot;
    return true;
  };
  if (rehash) {
    for (std::size_t f = 0; f < names_.size(); ++f) {
      if (!place({static_cast<std::uint32_t>(hashOf(names_[f])), static_cast<Index>(f)})) {
        return false;
      }
    }
  } else {
    for (const Slot& slot : slots_) {
      if (slot.file >= 0 && !place(slot)) {
        return false;
      }
    }
  }
  slots_ = std::move(grown);
  return true;
}

void NameTable::useKeyedHash() {
  keyed_ = true;
  key_ = randomHashKey();
  std::size_t size = 64;
  while (size <= 2 * names_.size()) {
    size *= 2;
  }
  buildIndex(size, true);
}

std::string_view NameTable::storeName(std::string_view name) {
  static constexpr std::size_t kChunkLength = std::size_t{1} << 16;
  if (name.empty()) {
    return {};
  }
  if (name.size() > chunkLeft_) {
    const std::size_t length = std::max(kChunkLength, name.size());
    nameChunks_.emplace_back(new char[length]);
    chunkEnd_ = nameChunks_.back().get() + length;
    chunkLeft_ = length;
  }
  char* const stored = chunkEnd_ - chunkLeft_;
  std::memcpy(stored, name.data(), name.size());
  chunkLeft_ -= name.size();
  return {stored, name.size()};
}

}  // namespace incdeps
