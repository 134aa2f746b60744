// Names lined up on purpose under the fast name hash: the hash has no secret
// and every step of it can be undone, so a name can be solved for any hash
// value from all but its last eight bytes. Such names may make the name
// table change its hash, but never its numbers, and never make a lookup
// walk past more than a bounded number of other names or compare its name
// with more than a few others, however long the names.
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

/// A name that starts with `front`, a whole number of 8-byte words, and
/// whose hashName is `hash`: one more word, solved backwards from the hash.
std::string nameWithHash(const std::string& front, std::uint64_t hash) {
  // hashName ends with an empty tail: the state times kOdd, folded, times
  // kFinal, folded. Undone, that gives the state after the last word.
  std::uint64_t state = undoShift(hash, 32) * inverse(kFinal);
  state = undoShift(state, 32) * inverse(kOdd);
  // Each word: the state xor the word, times kOdd, folded by 29 bits.
  std::uint64_t before = (front.size() + 8 + 1) * kOdd;
  for (std::size_t at = 0; at < front.size(); at += 8) {
    before = (before ^ word(front, at)) * kOdd;
    before ^= before >> 29;
  }
  const std::uint64_t last = (undoShift(state, 29) * inverse(kOdd)) ^ before;
  std::string name = front;
  name.append(reinterpret_cast<const char*>(&last), 8);
  return name;
}

std::string front(std::size_t i) {
  std::string bytes = "f" + std::to_string(i);
  bytes.resize(8, '_');
  return bytes;
}

/// The 8 bytes of front(i) after a long run of bytes that every such name
/// shares, so that two of them differ only in their last 16 bytes.
std::string longFront(std::size_t i) { return std::string(3984, 'L') + front(i); }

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
      for (const std::string& start : {front(i), std::string(80, 'w') + front(i), longFront(i)}) {
        const std::string name = nameWithHash(start, hash);
        ASSERT_EQ(name.size(), start.size() + 8);
        ASSERT_EQ(hashName(name), hash);
      }
    }
  }
}

TEST(NameFloodTest, LinedUpNamesKeepTheirNumbersAndTurnTheTableToTheKeyedHash) {
  struct Case {
    const char* what;
    std::size_t count;
    std::string (*frontOf)(std::size_t i);
    std::uint64_t (*hashOf)(std::size_t i);
  };
  const Case cases[] = {
      {"one hash", 20000, front, [](std::size_t) { return std::uint64_t{0x5eed}; }},
      {"one tag, the high bits differ", 20000, front,
       [](std::size_t i) { return std::uint64_t{i} << 32 | 0x5eed; }},
      {"one home place, the tags differ", 20000, front,
       [](std::size_t i) { return std::uint64_t{i} << 20 | 0x5eed; }},
      {"neighbouring home places", 20000, front, [](std::size_t i) { return std::uint64_t{i}; }},
      // Each of 32 groups shares a hash, and their home places lie 128 apart
      // at every size of the index from 1,024 places on, and 64 or more
      // names apart below: no walk grows long, but every name of a group is
      // compared with the others in full.
      {"names of 4,000 bytes in 32 groups under one hash each, apart", 3040, longFront,
       [](std::size_t i) { return std::uint64_t{0x5eed} << 48 | (i % 32) * 128; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> names;
    std::mt19937_64 random(7);
    for (std::size_t i = 0; i < c.count; ++i) {
      names.push_back(nameWithHash(c.frontOf(i), c.hashOf(i)));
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
    // A few comparisons with other names before the hash changes, and
    // hardly any after: not one for each name met.
    EXPECT_LE(table.othersCompared(), names.size() / 8);
  }
}

TEST(NameFloodTest, AChangeOfHashWhileANameIsInsertedLeavesItsNumber) {
  // 128 ordinary names make the index 1,024 places; 98 lined-up names whose
  // hashes agree in their low 9 bits, and half of them in the tenth, are two
  // walks of 49 there. Once the index is let go and built again at 512
  // places they are one walk of 98, too long for the fast hash: the insert
  // that builds it goes on under the keyed hash.
  std::vector<std::string> names;
  std::mt19937_64 random(5);
  for (int i = 0; i < 128; ++i) {
    names.push_back("ordinary/" + std::to_string(random()) + ".h");
  }
  for (std::size_t i = 0; i < 98; ++i) {
    names.push_back(nameWithHash(front(i), std::uint64_t{i} << 48 | (i & 1) << 9 | 0x5e));
  }
  NameTable table;
  for (std::size_t k = 0; k < names.size(); ++k) {
    ASSERT_EQ(table.insert(names[k]), static_cast<Index>(k));
  }
  ASSERT_FALSE(table.keyed());
  table.releaseIndex();
  for (std::size_t k = 0; k < names.size(); ++k) {
    ASSERT_EQ(table.insert(names[k]), static_cast<Index>(k)) << "name " << k;
    ASSERT_TRUE(table.keyed());
  }
  EXPECT_EQ(table.size(), names.size());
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
