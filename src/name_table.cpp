// The name table; see name_table.h.
//
// Open addressing with linear probing: a name's home place is its hash
// modulo the size of the index (a power of two), and a lookup walks from
// there to the first free place. Places are never freed one by one, so a
// name that is in the index lies between its home place and the first free
// place after it, and the walk finds it. The index is kept at most half full,
// so that walks are short and a free place always exists, and grows fourfold. A place is 4 bytes:
// the number plus one, in as many low bits as the size has (the numbers are
// fewer than half the places), under a tag of the high bits of the hash that
// the home place does not use, so that most places of other names are passed
// over without touching their bytes. The tag grows shorter as the index
// grows, down to none at 2^32 places, twice the largest number of files.
// Names made to share the fast hash share the tag too, and each is compared
// with the name looked up, in full when they differ only at the end: under
// the fast hash, a walk that compares more than a few is taken as such and
// the table changes to the keyed hash, as for a walk too long.
// Growing places every file again from its name, in the order of the
// numbers, which reads the names from front to back. Names are copied into
// chunks that never move: the views handed out stay valid as the table grows.
#include "name_table.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "name_hash.h"

namespace incdeps {

Index NameTable::insert(std::string_view name) { return insert(name, hashOf(name)); }

void NameTable::insertAll(const std::string_view* names, std::size_t count, Index* files) {
  if (names_.size() * 2 >= slots_.size()) {
    growIndex();
  }
  // Reading the home place of every name first lets the memory fetch
  // them side by side; each lookup then finds its place in the cache.
  std::uint64_t hashes[kAtOnce];
  for (std::size_t k = 0; k < count; ++k) {
    hashes[k] = hashOf(names[k]);
  }
  readAhead(hashes, count);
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

void NameTable::readAhead(const std::uint64_t* hashes, std::size_t count) {
  // The reads follow one another with nothing between them, so that all of
  // them are under way at once.
  std::uint32_t seen = 0;
  for (std::size_t k = 0; k < count; ++k) {
    seen ^= slots_[hashes[k] & numberBits_];
  }
  placesSeen_ = seen;
}

Index NameTable::find(std::string_view name, std::uint64_t hash) {
  const Slot tag = tagOf(hash);
  std::size_t at = hash & numberBits_;
  std::size_t others = 0;
  // A walk too long or too costly for the fast hash is left to insert, which
  // changes the hash.
  for (std::size_t walked = 0; walked <= kLongestWalk; ++walked, at = (at + 1) & numberBits_) {
    const Slot slot = slots_[at];
    if (slot == 0) {
      return -1;
    }
    // Equal tags leave only the number plus one, which is at most numberBits_.
    const Slot number = slot ^ tag;
    if (number <= numberBits_) {
      if (sameName(names_[number - 1], name)) {
        return static_cast<Index>(number - 1);
      }
      ++othersCompared_;
      if (++others > kMostOthersCompared && !keyed_) {
        return -1;
      }
    }
  }
  return -1;
}

Index NameTable::insert(std::string_view name, std::uint64_t hash) {
  if (names_.size() * 2 >= slots_.size()) {
    growIndex();
    // Growth may have changed the hash: the name is placed by the one the
    // index is built with, or it would miss its own place.
    hash = hashOf(name);
  }
  const Slot tag = tagOf(hash);
  std::size_t walked = 0;
  std::size_t others = 0;
  for (std::size_t at = hash & numberBits_;; at = (at + 1) & numberBits_) {
    Slot& slot = slots_[at];
    if (slot == 0) {
      if (names_.size() >= static_cast<std::size_t>(std::numeric_limits<Index>::max())) {
        throw std::length_error("too many files");
      }
      const auto index = static_cast<Index>(names_.size());
      names_.push_back(storeName(name));
      slot = tag | static_cast<Slot>(index + 1);
      return index;
    }
    const Slot number = slot ^ tag;
    if (number <= numberBits_) {
      if (sameName(names_[number - 1], name)) {
        return static_cast<Index>(number - 1);
      }
      ++othersCompared_;
      ++others;
    }
    if ((++walked > kLongestWalk || others > kMostOthersCompared) && !keyed_) {
      useKeyedHash();
      return insert(name, hashOf(name));
    }
  }
}

void NameTable::growIndex() {
  // Fourfold: every file is placed again a third as often as by doubling,
  // for an index between an eighth and half full.
  std::size_t size = std::max<std::size_t>(64, slots_.size() * 4);
  while (size <= 2 * names_.size()) {
    size *= 2;
  }
  // 2^32 places hold twice the most files there can be.
  size = std::min<std::size_t>(size, std::size_t{std::numeric_limits<Slot>::max()} + 1);
  if (!buildIndex(size)) {
    useKeyedHash();
  }
}

bool NameTable::buildIndex(std::size_t size) {
  slots_.assign(size, 0);
  numberBits_ = static_cast<Slot>(size - 1);
  std::uint64_t hashes[kAtOnce];
  for (std::size_t first = 0; first < names_.size(); first += kAtOnce) {
    // As in insertAll: the home places of a group are read first, side by
    // side, then each file is placed.
    const std::size_t count = std::min(kAtOnce, names_.size() - first);
    for (std::size_t k = 0; k < count; ++k) {
      hashes[k] = hashOf(names_[first + k]);
    }
    readAhead(hashes, count);
    for (std::size_t k = 0; k < count; ++k) {
      std::size_t at = hashes[k] & numberBits_;
      for (std::size_t walked = 0; slots_[at] != 0; at = (at + 1) & numberBits_) {
        if (++walked > kLongestWalk && !keyed_) {
          return false;
        }
      }
      slots_[at] = tagOf(hashes[k]) | static_cast<Slot>(first + k + 1);
    }
  }
  return true;
}

void NameTable::useKeyedHash() {
  keyed_ = true;
  key_ = randomHashKey();
  std::size_t size = 64;
  while (size <= 2 * names_.size()) {
    size *= 2;
  }
  buildIndex(size);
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
