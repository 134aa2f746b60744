// The set family and the accumulator: each form (list, words, bitmap) is
// chosen where it is the smallest, reads back the labels it was given, and
// equal sets are stored once; the accumulator is empty after each set.
#include "set_family.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using incdeps::Accumulator;
using incdeps::SetFamily;
using Kind = SetFamily::Kind;

// Reads the set back through forEachWord, in the order the words are visited. Callers compare the
// result with ascending lists, so a set whose words came out of order would fail the test just as
// a wrong label would.
std::vector<std::size_t> labelsOf(const SetFamily& family, std::uint32_t id) {
  std::vector<std::size_t> labels;
  family.forEachWord(id, [&](std::size_t w, std::uint64_t bits) {
    EXPECT_NE(bits, 0U) << "an empty word is visited";
    // Each turn clears the lowest set bit, so the labels of one word come out ascending: with w =
    // 2 and bits 0b1010 it gives 129, then 131.
    for (; bits != 0; bits &= bits - 1) {
      labels.push_back(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
    }
  });
  return labels;
}

std::vector<std::size_t> range(std::size_t first, std::size_t end, std::size_t step = 1) {
  std::vector<std::size_t> labels;
  for (std::size_t x = first; x < end; x += step) {
    labels.push_back(x);
  }
  return labels;
}

struct FormCase {
  const char* name;
  std::size_t words;  // labels below 64 * words
  std::vector<std::size_t> labels;
  // Passed to finish, which must not choose the kWords form when this is false.
  bool wordsAllowed;
  Kind kind;
};

// The pairs around the 6-cell bitmap pin the choice: without words, six labels stay a list, so a
// tie goes to the list, and seven become a bitmap.
TEST(SetFamilyTest, EachSetTakesTheSmallestFormAndReadsBack) {
  // With 2 words a bitmap takes 2 * (2 + 1) = 6 cells; with 100 words 204.
  const std::vector<FormCase> cases = {
      {"one label", 2, {3}, true, Kind::kList},
      {"two labels in two words", 2, {0, 64}, true, Kind::kList},
      {"six labels in one word", 2, range(0, 6), true, Kind::kWords},
      {"six labels, words not allowed", 2, range(0, 6), false, Kind::kList},
      {"seven labels, words not allowed", 2, range(0, 7), false, Kind::kBitmap},
      {"all labels", 2, range(0, 128), true, Kind::kWords},
      {"all labels, words not allowed", 2, range(0, 128), false, Kind::kBitmap},
      {"150 labels in three words", 100, range(0, 150), true, Kind::kWords},
      {"100 labels, one a word", 100, range(5, 6400, 64), true, Kind::kList},
      {"every second label", 100, range(0, 6400, 2), true, Kind::kBitmap},
      {"the last label only", 100, {6399}, true, Kind::kList},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetFamily family;
    family.words = c.words;
    Accumulator accumulator(c.words);
    for (auto it = c.labels.rbegin(); it != c.labels.rend(); ++it) {
      accumulator.addLabel(*it);  // out of order: the union is sorted when stored
    }
    const std::uint32_t id = accumulator.finish(family, c.wordsAllowed);
    // Id 0 stands for the empty set, as the second finish below shows, so the first set with
    // labels in a fresh family gets id 1.
    ASSERT_EQ(id, 1U);
    EXPECT_EQ(family.sets[id].kind, c.kind);
    EXPECT_EQ(family.sets[id].members, c.labels.size());
    EXPECT_EQ(labelsOf(family, id), c.labels);
    // Nothing is left behind for the next set.
    EXPECT_EQ(accumulator.finish(family, c.wordsAllowed), 0U);
    accumulator.addLabel(1);
    const std::uint32_t next = accumulator.finish(family, c.wordsAllowed);
    EXPECT_EQ(labelsOf(family, next), std::vector<std::size_t>{1});
  }
}

// The seed is fixed, so a failing round can be repeated. Every third round after the first takes
// an earlier set again, and the words form is allowed on even rounds only, so a repeat can arrive
// under the other setting: round 3 repeats one of rounds 0 to 2 with words not allowed.
TEST(SetFamilyTest, EqualSetsAreStoredOnceWhateverTheirForm) {
  std::mt19937 random(7);
  SetFamily family;
  family.words = 40;
  Accumulator accumulator(family.words);
  std::vector<std::vector<std::size_t>> made;
  std::vector<std::uint32_t> ids;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::size_t> labels;
    // Round 0 must draw a new set, because made.size() - 1 would wrap around while nothing has
    // been made.
    if (round % 3 != 0 || made.empty()) {
      const double share = std::uniform_real_distribution<double>(0.0, 0.6)(random);
      const std::size_t top = std::uniform_int_distribution<std::size_t>(1, 64 * family.words)(random);
      for (std::size_t x = 0; x < top; ++x) {
        if (std::bernoulli_distribution(share)(random)) {
          labels.push_back(x);
        }
      }
    } else {
      labels = made[std::uniform_int_distribution<std::size_t>(0, made.size() - 1)(random)];
    }
    // Taken in by words, as a set of a neighbour is.
    for (std::size_t k = 0; k < labels.size();) {
      const std::size_t w = labels[k] / 64;
      std::uint64_t bits = 0;
      for (; k < labels.size() && labels[k] / 64 == w; ++k) {
        bits |= std::uint64_t{1} << (labels[k] % 64);
      }
      accumulator.addWord(w, bits);
    }
    const std::uint32_t id = accumulator.finish(family, round % 2 == 0);
    ASSERT_EQ(labelsOf(family, id), labels) << "round " << round;
    // Checked both ways: equal sets must share an id and different sets must not.
    for (std::size_t k = 0; k < made.size(); ++k) {
      EXPECT_EQ(ids[k] == id, made[k] == labels) << "round " << round << " and set " << k;
    }
    made.push_back(labels);
    ids.push_back(id);
  }
}

// Every third label below 192 makes 64 labels, far more than the 3 * (2 + 1) = 9 cells of a
// bitmap, so with words not allowed the set is stored as one.
TEST(SetFamilyTest, BitmapTakenInWholeJoinsWithSingleLabels) {
  SetFamily family;
  family.words = 3;
  Accumulator accumulator(family.words);
  for (const std::size_t x : range(0, 192, 3)) {
    accumulator.addLabel(x);
  }
  const std::uint32_t wide = accumulator.finish(family, false);
  ASSERT_EQ(family.sets[wide].kind, Kind::kBitmap);
  accumulator.addLabel(1);
  accumulator.addBitmap(family.bitmapOf(family.sets[wide]));
  accumulator.addLabel(191);
  std::vector<std::size_t> expected = range(0, 192, 3);
  // Neither 1 nor 191 is a multiple of 3, so both are new: 1 belongs just after 0, and 191 after
  // 189, the last of the range.
  expected.insert(expected.begin() + 1, 1);
  expected.push_back(191);
  // Read in order, twice, as a section that is printed and not kept, and
  // then cleared.
  for (int reading = 0; reading < 2; ++reading) {
    std::vector<std::size_t> taken;
    accumulator.visitInOrder([&](std::size_t w, std::uint64_t bits) {
      for (; bits != 0; bits &= bits - 1) {
        taken.push_back(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
      }
    });
    EXPECT_EQ(taken, expected);
  }
  accumulator.clear();
  EXPECT_EQ(accumulator.finish(family, false), 0U);
}

}  // namespace
