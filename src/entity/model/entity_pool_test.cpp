/*
 * Checks how entity_pool rounds element sizes, and that the elements it hands out are aligned,
 * counted and recognised by contains.
 */
#include "entity/model/entity_pool.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(EntityPool, ElementSizesRiseToTheNextMultipleOfTheAlignment) {
  const struct {
    // 50 at 4 gives (50 + 3) / 4 * 4 = 52; 60 is already a multiple and stays.
    uint32_t size, alignment, rounded;
  } cases[] = {{60, 4, 60}, {50, 4, 52}, {1, 4, 4}, {48, 16, 48}, {112, 16, 112}, {116, 16, 128}, {516, 4, 516}};
  for (const auto& c : cases) {
    entity_pool pool("rounding", c.size, 4, true, c.alignment);
    EXPECT_EQ(pool.element_size(), c.rounded) << c.size << " at " << c.alignment;
  }
}

TEST(EntityPool, ElementsLieOnTheirAlignmentAndGrowByWholeBlocks) {
  // The engine's pools live for the process and never give their blocks
  // back, so this one does too.
  static entity_pool pool("aligned", 40, 3, true, 16);
  // One more than a block holds, to force growth. The 40 bytes asked for become 48 at alignment
  // 16.
  void* taken[4];
  for (void*& t : taken) {
    t = pool.take();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t) % 16, 0u);
    EXPECT_TRUE(pool.contains(t));
  }
  EXPECT_EQ(pool.block_count(), 2u) << "three a block: the fourth took a second block";
  EXPECT_EQ(pool.in_use(), 4u);
  for (void* t : taken) pool.give_back(t);
  EXPECT_EQ(pool.in_use(), 0u);
}
