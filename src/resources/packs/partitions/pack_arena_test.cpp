/*
 * Checks the arena's rounding, splitting, merging and refusals against exact addresses, then the
 * lookup that tells which arena of a partition holds an entry's data. Each arena test lays its
 * arena over a static, page-aligned buffer, so expected results can be written as offsets from the
 * buffer's start.
 */
#include "resources/packs/partitions/pack_arena.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/support/debug_capture.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/partitions/resource_partition.h"

namespace {

// 128 KiB, held in static storage by the tests rather than on the stack. The 4096 alignment makes
// an arena begin exactly at bytes even with the largest alignment used here.
struct arena_memory {
  alignas(4096) uint8_t bytes[0x20000];
};

TEST(PackArena, SetUpRoundsTheRangeAndStoresSlackPlusAlignment) {
  static arena_memory m;
  pack_arena a;
  EXPECT_EQ(a.alloc(16), nullptr);  // never initialised
  // The start goes from offset 1 up to 16 and the end from 0x10001 down to 0x10000. The alignment
  // doubles from 4 to 16, which makes the slack 100 + 16.
  a.init(m.bytes + 1, 0x10000, 100, 4);
  EXPECT_EQ(a.alignment, 16u);
  EXPECT_EQ(a.alignment_mask, 0xFFFFFFF0u);
  EXPECT_EQ(a.slack, 116u);
  EXPECT_EQ(a.start, m.bytes + 16);
  EXPECT_EQ(a.end, m.bytes + 0x10000);
  EXPECT_EQ(a.size(), 0x10000u - 16);
  EXPECT_EQ(a.largest_free(), a.size());
  pack_arena none;
  none.init(nullptr, 0x1000, 0, 16);
  EXPECT_EQ(none.start, nullptr);
  EXPECT_EQ(none.alloc(16), nullptr);
}

TEST(PackArena, ABlockWithinTheSlackIsTakenWholeAndOthersAreSplit) {
  static arena_memory m;
  pack_arena a;
  a.init(m.bytes, 0x4000, 0, 4096);  // slack stored as 0 + 4096
  // 0x3001 rounds to the whole 16 KiB block.
  uint8_t* whole = a.alloc(0x3001);
  EXPECT_EQ(whole, m.bytes);
  EXPECT_EQ(a.largest_free(), 0u);
  a.free(whole);
  // 8 KiB of 16 KiB: more than 8 KiB + slack larger, so split.
  EXPECT_EQ(a.alloc(0x2000), m.bytes);
  EXPECT_EQ(a.used_bytes(), 0x2000u);
  EXPECT_EQ(a.largest_free(), 0x2000u);
  // 4 KiB of the 8 KiB left: within the slack, taken whole.
  EXPECT_EQ(a.alloc(0x1000), m.bytes + 0x2000);
  // The last request asked for 0x1000 but took 0x2000, and the full block counts: 0x2000 + 0x2000.
  EXPECT_EQ(a.used_bytes(), 0x4000u);
}

TEST(PackArena, FreedBlocksMergeWithFreeNeighbours) {
  static arena_memory m;
  pack_arena a;
  a.init(m.bytes, 0x10000, 0, 16);
  std::vector<uint8_t*> blocks;
  for (int i = 0; i < 4; ++i) blocks.push_back(a.alloc(0x1000));
  a.free(blocks[1]);
  a.free(blocks[2]);
  EXPECT_EQ(a.largest_free(), 0x10000u - 0x4000);  // the tail is still larger
  // The walk meets the merged pair before the larger tail and takes it at once.
  EXPECT_EQ(a.alloc(0x2000), blocks[1]);           // the merged pair fits exactly
  a.free(blocks[0]);
  a.free(blocks[1]);
  // Freeing the last block merges both ways: 0x3000 before it, its own 0x1000 and the tail of
  // 0xC000 make 0x10000 again.
  a.free(blocks[3]);
  EXPECT_EQ(a.largest_free(), 0x10000u);
  EXPECT_EQ(a.used_bytes(), 0u);
}

TEST(PackArena, WithAllRecordsInUseTheBestBlockIsTakenWhole) {
  static arena_memory m;
  pack_arena a;
  a.init(m.bytes, 0x20000, 0, 16);
  // Each split uses up one more record, so 31 allocations turn the single starting record into 32.
  for (uint32_t i = 0; i + 1 < pack_arena::block_count; ++i) ASSERT_NE(a.alloc(16), nullptr);
  EXPECT_EQ(a.find_free_bin(), nullptr);
  uint8_t* last = a.alloc(16);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(a.used_bytes(), 0x20000u);  // the remainder went with it
  EXPECT_EQ(a.alloc(16), nullptr);
}

TEST(PackArena, FreeingAnUnknownAddressIsReported) {
  static arena_memory m;
  pack_arena a;
  a.init(m.bytes, 0x1000, 0, 16);
  debug_capture capture;
  // The address lies inside the free block, but no block begins there, so the arena must stay as
  // it was.
  a.free(m.bytes + 16);
  EXPECT_TRUE(capture.contains("no block in use"));
  EXPECT_EQ(a.largest_free(), 0x1000u);
}

TEST(PackArena, AnAlignmentOfZeroTakesSixteen) {
  // Doubling 0 would never reach 16.
  static arena_memory m;
  pack_arena a;
  a.init(m.bytes + 3, 0x1000, 0, 0);
  EXPECT_EQ(a.alignment, 16u);
  EXPECT_EQ(a.start, m.bytes + 16);
  EXPECT_EQ(a.end, m.bytes + 0x1000);
  EXPECT_NE(a.alloc(32), nullptr);
}

TEST(PackArena, TheArenaOfAnEntrysData) {
  static arena_memory m;
  // The three cases are data inside an arena, data past the end and no data at all.
  resource_entry inside{}, outside{}, none{};
  inside.data = m.bytes + 0x3000;
  outside.data = m.bytes + 0x10000;
  // One arena: the main pool's [base, base + size).
  resource_partition single(0, 0);
  single.pools[0].base = m.bytes;
  // Offset 0x3000 lies below 0x8000 and offset 0x10000 beyond it.
  single.pools[0].size = 0x8000;
  EXPECT_EQ(single.arena_of_address(&inside), 0);
  EXPECT_EQ(single.arena_of_address(&outside), -1);
  EXPECT_EQ(single.arena_of_address(&none), -1);
  // Eight region arenas: the one whose [start, end) holds the data.
  resource_partition regions(2, 3);
  for (uint32_t i = 0; i < pack_pool::region_arena_count; ++i)
    regions.pools[0].region_arenas[i].init(m.bytes + i * 0x2000, 0x2000, 0, 16);
  // Arena 1 covers offsets 0x2000 to 0x4000. The outside entry sits at 8 * 0x2000 = 0x10000, the
  // exclusive end of the last arena, so it belongs to none.
  EXPECT_EQ(regions.arena_of_address(&inside), 1);
  EXPECT_EQ(regions.arena_of_address(&outside), -1);
  // The last byte of the last arena still counts as inside.
  inside.data = m.bytes + 0x2000 * 8 - 1;
  EXPECT_EQ(regions.arena_of_address(&inside), 7);
}

}  // namespace
