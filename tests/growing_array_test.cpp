// The growing array keeps every value across its growth: in the C
// library's blocks, across the move into a large block, and while the large
// block grows; moving and releasing an array leave it empty.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "growing_array.h"

namespace {

using incdeps::GrowingArray;

/// A value that differs from its neighbours in every byte.
std::uint32_t valueAt(std::size_t k) { return static_cast<std::uint32_t>(k * 2654435761U); }

TEST(GrowingArrayTest, KeepsEveryValueThroughSmallAndLargeBlocks) {
  GrowingArray<std::uint32_t> values;
  // 3 million four-byte values: past the 4 MiB where the large blocks take
  // over, and through three of their growths.
  constexpr std::size_t kCount = 3'000'000;
  for (std::size_t k = 0; k < kCount; ++k) {
    values.push_back(valueAt(k));
  }
  ASSERT_EQ(values.size(), kCount);
  std::size_t wrong = 0;
  for (std::size_t k = 0; k < kCount; ++k) {
    wrong += values[k] != valueAt(k) ? 1 : 0;
  }
  EXPECT_EQ(wrong, 0U);

  GrowingArray<std::uint32_t> moved = std::move(values);
  EXPECT_TRUE(values.empty());
  ASSERT_EQ(moved.size(), kCount);
  EXPECT_EQ(moved.back(), valueAt(kCount - 1));

  // assign and resize over a large block: every place holds what it should.
  moved.assign(kCount * 2, 7);
  moved.resize(kCount * 3, 9);
  EXPECT_EQ(moved[0], 7U);
  EXPECT_EQ(moved[kCount * 2 - 1], 7U);
  EXPECT_EQ(moved[kCount * 2], 9U);
  EXPECT_EQ(moved.back(), 9U);
  moved.release();
  EXPECT_TRUE(moved.empty());
  moved.push_back(1);
  EXPECT_EQ(moved[0], 1U);
}

}  // namespace
