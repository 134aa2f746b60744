// Names lined up on purpose under the fast name hash: the hash has no secret
// and every step of it can be undone, so a 16-byte name can be solved for
// any hash value from its first eight bytes. Such names may make the name
// table change its hash, but never its numbers, and never make a lookup
// walk past more than a bounded number of other names.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "name_hash.h"
#include "name_table.h"

namespace {

using incdeps::hashName;
using incdeps::Index;
using incdeps::NameTable;

constexpr std::uint64_t kOdd = 0x9e3779b97f4a7c15;
constexpr std::uint64_t kFinal = 0xd6e8feb86659fd93;

/// The inverse of an odd number modulo 2^64 (Newton's iteration).
constexpr std::uint64_t inverse(std::uint64_t odd) {
  std::uint64_t x = odd;
  for (int i = 0; i < 6; ++i) {
    x *= 2 - odd * x;
  }
  return x;
}

/// Undoes x ^= x >> shift.
std::uint64_t undoShift(std::uint64_t y, int shift) {
  std::uint64_t x = y;
  for (int done = shift; done < 64; done += shift) {
    x = y ^ (x >> shift);
  }
  return x;
}

std::uint64_t word(const std::string& bytes, std::size_t at) {
  std::uint64_t w = 0;
  std::memcpy(&w, bytes.data() + at, 8);
  return w;
}

/// A 16-byte name that starts with the 8 bytes `front` and whose hashName
/// is `hash`: the second word is solved backwards from the hash.
std::string nameWithHash(const std::string& front, std::uint64_t hash) {
  // hashName ends with an empty tail: the state times kOdd, folded, times
  // kFinal, folded. Undone, that gives the state after the second word.
  std::uint64_t state = undoShift(hash, 32) * inverse(kFinal);
  state = undoShift(state, 32) * inverse(kOdd);
  // Each word: the state xor the word, times kOdd, folded by 29 bits.
  std::uint64_t afterFirst = ((16 + 1) * kOdd ^ word(front, 0)) * kOdd;
  afterFirst ^= afterFirst >> 29;
  const std::uint64_t second = (undoShift(state, 29) * inverse(kOdd)) ^ afterFirst;
  std::string name = front;
  name.append(reinterpret_cast<const char*>(&second), 8);
  return name;
}

std::string front(std::size_t i) {
  std::string bytes = "f" + std::to_string(i);
  bytes.resize(8, '_');
  return bytes;
}

/// Inserts `names` (some one at a time, some in batches) and checks every
/// number against a plain map that numbers names in the order first met.
void expectFirstMetNumbers(NameTable& table, const std::vector<std::string>& names) {
  std::unordered_map<std::string, Index> model;
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t batch = at % 3 == 0 ? std::min(NameTable::kAtOnce, names.size() - at) : 1;
    std::string_view views[NameTable::kAtOnce];
    Index files[NameTable::kAtOnce];
    for (std::size_t k = 0; k < batch; ++k) {
      views[k] = names[at + k];
    }
    table.insertAll(views, batch, files);
    for (std::size_t k = 0; k < batch; ++k) {
      const auto next = static_cast<Index>(model.size());
      const Index expected = model.emplace(names[at + k], next).first->second;
      ASSERT_EQ(files[k], expected) << "name " << at + k;
    }
    at += batch;
  }
  for (const auto& [name, number] : model) {
    ASSERT_EQ(table.insert(name), number);
  }
  EXPECT_EQ(table.size(), model.size());
}

TEST(NameFloodTest, TheSolvedNamesHaveTheChosenHashes) {
  for (const std::uint64_t hash : {std::uint64_t{0}, std::uint64_t{0x123456789abcdef0}, ~std::uint64_t{0}}) {
    for (std::size_t i = 0; i < 100; ++i) {
      const std::string name = nameWithHash(front(i), hash);
      ASSERT_EQ(name.size(), 16U);
      ASSERT_EQ(hashName(name), hash);
    }
  }
}

TEST(NameFloodTest, LinedUpNamesKeepTheirNumbersAndTurnTheTableToTheKeyedHash) {
  struct Case {
    const char* what;
    std::uint64_t (*hashOf)(std::size_t i);
  };
  const Case cases[] = {
      {"one hash", [](std::size_t) { return std::uint64_t{0x5eed}; }},
      {"one tag, the high bits differ", [](std::size_t i) { return std::uint64_t{i} << 32 | 0x5eed; }},
      {"one home place, the tags differ", [](std::size_t i) { return std::uint64_t{i} << 20 | 0x5eed; }},
      {"neighbouring home places", [](std::size_t i) { return std::uint64_t{i}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> names;
    std::mt19937_64 random(7);
    for (std::size_t i = 0; i < 20000; ++i) {
      names.push_back(nameWithHash(front(i), c.hashOf(i)));
      if (i % 5 == 0) {
        names.push_back("ordinary/" + std::to_string(random()) + ".h");  // met among them
      }
      if (i % 7 == 0) {
        names.push_back(names[random() % names.size()]);  // met again
      }
    }
    NameTable table;
    expectFirstMetNumbers(table, names);
    EXPECT_TRUE(table.keyed());
  }
}

TEST(NameFloodTest, OrdinaryNamesKeepTheFastHash) {
  std::vector<std::string> names;
  std::mt19937_64 random(11);
  for (std::size_t i = 0; i < 200000; ++i) {
    names.push_back("dir" + std::to_string(i % 97) + "/file" + std::to_string(random() % 1000000) + ".h");
  }
  NameTable table;
  expectFirstMetNumbers(table, names);
  EXPECT_FALSE(table.keyed());
}

}  // namespace
