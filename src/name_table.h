// The names of the files of a run: each distinct name stored once and
// numbered in the order first met, with a hash index from a name to its
// number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "file_index.h"

namespace incdeps {

/// Maps names to file numbers. `insert` costs one hash (given) and, on
/// average, a probe or two of one flat array, plus a copy of the name when it
/// is new; the index grows by doubling. A name is the same name only when
/// equal byte for byte (sameName), the empty name included.
class NameTable {
 public:
  /// The number of the file named `name`, whose hashName is `hash`: the one
  /// it got when first inserted, else the next number (size() before the
  /// call). Throws std::length_error when 2^31 - 1 names are stored already.
  Index insert(std::string_view name, std::uint64_t hash);

  /// Puts the hashName of each of the `count` names into `hashes`, and reads
  /// the place of each in the index, so that the memory fetches them side by
  /// side before the names are inserted.
  void prefetch(const std::string_view* names, std::size_t count, std::uint64_t* hashes);

  /// The number of names stored.
  [[nodiscard]] std::size_t size() const { return names_.size(); }

  /// Every name, by number. The views stay valid as long as the table, also
  /// while names are inserted.
  [[nodiscard]] const std::vector<std::string_view>& names() const { return names_; }

  /// Frees the index; the next insert builds it again from the names.
  void releaseIndex() { slots_ = {}; }

 private:
  /// One place of the name index: the low bits of the name's hash, and the
  /// file's index, or -1 where the place is free.
  struct Slot {
    std::uint32_t hash = 0;
    Index file = -1;
  };

  /// Stores the bytes of names in large chunks that never move, so that the
  /// views kept of them stay valid.
  std::string_view storeName(std::string_view name);
  /// Doubles the name index and places every file in it again; builds it
  /// from the names when it was let go.
  void growIndex();

  std::vector<std::unique_ptr<char[]>> nameChunks_;
  char* chunkEnd_ = nullptr;
  std::size_t chunkLeft_ = 0;
  std::vector<std::string_view> names_;
  // Open addressing with linear probing, at most half full; its size is a
  // power of two. One flat array, so that a lookup touches one or two cache
  // lines and the index goes away in one release.
  std::vector<Slot> slots_;
  // What prefetch read ahead of the lookups; kept so that the reads stay.
  std::uint32_t placesSeen_ = 0;
};

}  // namespace incdeps
