// The names of the files of a run: each distinct name stored once and
// numbered in the order first met, with a hash index from a name to its
// number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "file_index.h"
#include "growing_array.h"
#include "name_hash.h"

namespace incdeps {

/// Maps names to file numbers. A lookup costs one hash and, on average, a
/// probe or two of one flat array, plus a copy of the name when it is new;
/// the index grows fourfold. Whatever the names, no lookup under the fast
/// hash walks past more than kLongestWalk places of other names, nor compares
/// its name with more than kMostOthersCompared other names, each of its own
/// length at most: the first that would makes the table change, once, to a
/// hash keyed at random (keyedHashName), under which nobody can line names up
/// on purpose. So a lookup costs at most a few times the bytes of its name,
/// however long the names and however alike. A name is the same name only
/// when equal byte for byte (sameName), the empty name included. A name's
/// number depends on the names before it alone, never on the hash.
class NameTable {
 public:
  /// How many names insertAll takes at once.
  static constexpr std::size_t kAtOnce = 16;

  /// The number of the file named `name`: the one it got when first
  /// inserted, else the next number (size() before the call). Throws
  /// std::length_error when 2^31 - 1 names are stored already.
  Index insert(std::string_view name);

  /// insert of each of the `count` names (at most kAtOnce) in turn, into
  /// `files`. Reads the place of each in the index first, so that the memory
  /// fetches them side by side.
  void insertAll(const std::string_view* names, std::size_t count, Index* files);

  /// Whether the table has changed to the keyed hash.
  [[nodiscard]] bool keyed() const { return keyed_; }

  /// How many times a lookup has compared its name with another one under
  /// the same tag (whose bytes may have been compared all the way).
  [[nodiscard]] std::uint64_t othersCompared() const { return othersCompared_; }

  /// The number of names stored.
  [[nodiscard]] std::size_t size() const { return names_.size(); }

  /// Every name, by number, until the next insert. The views themselves
  /// stay valid as long as the table, also while names are inserted.
  [[nodiscard]] std::span<const std::string_view> names() const { return names_.view(); }

  /// Frees the index; the next insert builds it again from the names.
  void releaseIndex() {
    slots_.release();
    numberBits_ = 0;
  }

 private:
  /// One place of the name index, 0 where it is free. Else its low bits (as
  /// many as numberBits_) hold the file's number plus one, and the bits above
  /// them the same bits of the high half of the name's hash: a tag that
  /// passes over most places of other names without touching their bytes.
  using Slot = std::uint32_t;

  /// The longest walk past other names' places that the fast hash may need.
  /// Walks at most half full stay far shorter on any names but those lined
  /// up on purpose; beyond it the cost of a lookup would grow with the names.
  static constexpr std::size_t kLongestWalk = 96;
  /// The most other names under a name's own tag that a walk under the fast
  /// hash may compare with it. A tag is the same by chance for one place in
  /// 2^10 or fewer up to two million names, so that even two in one walk of
  /// ordinary names are rare; names that share the fast hash share the tag
  /// and are compared in full, up to the last byte if they differ only there.
  static constexpr std::size_t kMostOthersCompared = 2;

  [[nodiscard]] std::uint64_t hashOf(std::string_view name) const {
    return keyed_ ? keyedHashName(name, key_) : hashName(name);
  }
  /// The tag bits of a place for a name whose hash is `hash`.
  [[nodiscard]] Slot tagOf(std::uint64_t hash) const { return static_cast<Slot>(hash >> 32) & ~numberBits_; }
  /// Reads the home places of `count` hashes, so that the lookups that
  /// follow find them in the cache.
  void readAhead(const std::uint64_t* hashes, std::size_t count);
  /// The number of `name`, whose hashOf is `hash`, when it is in the index
  /// within kLongestWalk places of its home and, under the fast hash, before
  /// more than kMostOthersCompared other names under its tag; else -1.
  /// Changes nothing but othersCompared_.
  [[nodiscard]] Index find(std::string_view name, std::uint64_t hash);
  /// insert with hashOf(name) known. Growing the index may change the hash,
  /// and then the name's hash is taken again.
  Index insert(std::string_view name, std::uint64_t hash);
  /// Stores the bytes of names in large chunks that never move, so that the
  /// views kept of them stay valid.
  std::string_view storeName(std::string_view name);
  /// Makes the name index four times as large (or builds it, when it was let
  /// go) and places every file in it again.
  void growIndex();
  /// Places every file in a new index of `size` places, hashing the names
  /// again in the order of their numbers. Under the fast hash it gives up on
  /// a walk longer than kLongestWalk; returns whether it made the index.
  bool buildIndex(std::size_t size);
  /// Changes to the keyed hash for good and builds the index again with it.
  void useKeyedHash();

  std::vector<std::unique_ptr<char[]>> nameChunks_;
  char* chunkEnd_ = nullptr;
  std::size_t chunkLeft_ = 0;
  GrowingArray<std::string_view> names_;
  // Open addressing with linear probing, at most half full; its size is a
  // power of two. One flat array of 4-byte places, so that a lookup touches
  // one cache line or two, and growth extends it where it lies.
  GrowingArray<Slot> slots_;
  // The low bits of a place that hold a number: the size of the index less
  // one. Numbers plus one are at most half the size, so they fit.
  Slot numberBits_ = 0;
  // What insertAll read ahead of the lookups; kept so that the reads stay.
  std::uint32_t placesSeen_ = 0;
  std::uint64_t othersCompared_ = 0;
  bool keyed_ = false;
  HashKey key_;
};

}  // namespace incdeps
