// The name comparison and hash on names of every short length: equal names
// in different places compare and hash equal; a change of any one byte makes
// the names differ and moves the low bits of the hash.
#include "name_hash.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using incdeps::hashName;
using incdeps::sameName;

/// Bytes that are not all letters, the high half included (NUL-free).
std::string nameOfLength(std::size_t size) {
  std::string name;
  for (std::size_t k = 0; k < size; ++k) {
    name.push_back(static_cast<char>(1 + (k * 37 + 11) % 255));
  }
  return name;
}

TEST(NameHashTest, EqualNamesInDifferentPlacesAreTheSame) {
  for (std::size_t size = 0; size <= 40; ++size) {
    const std::string name = nameOfLength(size);
    // The copy starts at every offset within a word, so loads are unaligned.
    for (std::size_t offset = 0; offset < 8; ++offset) {
      const std::string buffer = std::string(offset, 'x') + name + "tail";
      const std::string_view copy(buffer.data() + offset, size);
      EXPECT_TRUE(sameName(name, copy)) << "size " << size << ", offset " << offset;
      EXPECT_EQ(hashName(name), hashName(copy)) << "size " << size << ", offset " << offset;
    }
  }
}

TEST(NameHashTest, AnyOneByteChangedMakesAnotherName) {
  for (std::size_t size = 1; size <= 40; ++size) {
    const std::string name = nameOfLength(size);
    for (std::size_t at = 0; at < size; ++at) {
      for (const int flip : {0x01, 0x20, 0x80}) {
        std::string other = name;
        other[at] = static_cast<char>(other[at] ^ flip);
        EXPECT_FALSE(sameName(name, other)) << "size " << size << ", byte " << at;
        // The index places a name by the low bits and tells names apart by
        // the low 32: a byte that did not reach them would pile names up.
        EXPECT_NE(static_cast<std::uint32_t>(hashName(name)), static_cast<std::uint32_t>(hashName(other)))
            << "size " << size << ", byte " << at << ", flip " << flip;
      }
    }
  }
}

TEST(NameHashTest, NamesOfDifferentLengthsDiffer) {
  // A prefix is another name, and so is the same bytes with a zero byte
  // appended: the length is part of the name.
  for (std::size_t size = 0; size < 40; ++size) {
    const std::string longer = nameOfLength(size + 1);
    const std::string_view prefix(longer.data(), size);
    EXPECT_FALSE(sameName(prefix, longer)) << size;
    EXPECT_NE(hashName(prefix), hashName(longer)) << size;
    const std::string padded = std::string(prefix) + std::string(1, '\0');
    EXPECT_FALSE(sameName(prefix, padded)) << size;
    EXPECT_NE(hashName(prefix), hashName(padded)) << size;
  }
  EXPECT_TRUE(sameName("", std::string_view()));
}

}  // namespace
