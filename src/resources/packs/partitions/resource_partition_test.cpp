// The lookup of a loaded pack by name among the mission and spawned packs.

#include "resources/packs/partitions/resource_partition.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/support/debug_capture.h"

#include "core/strings/string_hash.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/partitions/resource_pack_slot.h"

namespace {

worldly_pack_slot* pack_slot(resource_partition& partition, const char* name, uint32_t state) {
  auto* slot = new worldly_pack_slot();
  slot->key = resource_key(compute_string_hash(name), packfile_type);
  slot->state = state;
  partition.slots.push_back(slot);
  return slot;
}

TEST(FindNamedPack, MissionPacksAreAskedBeforeThePacksSpawningPushed) {
  std::vector<resource_partition*> saved = resource_partition_list;
  resource_partition_list.assign(12, nullptr);
  {
    resource_partition level(0, 1), missions(0, 3), spawned(0, 10);
    resource_partition_list[1] = &level;
    resource_partition_list[3] = &missions;
    resource_partition_list[10] = &spawned;
    pack_slot(level, "level_only", pack_slot_loaded);
    worldly_pack_slot* mission_shared = pack_slot(missions, "shared", pack_slot_loaded);
    pack_slot(spawned, "shared", pack_slot_loaded);
    worldly_pack_slot* gang = pack_slot(spawned, "gang", pack_slot_loaded);
    pack_slot(missions, "reading", pack_slot_reading);
    EXPECT_EQ(find_named_pack("shared"), mission_shared);
    EXPECT_EQ(find_named_pack("gang"), gang);
    EXPECT_EQ(find_named_pack("level_only"), nullptr);  // other partitions are not asked
    EXPECT_EQ(find_named_pack("reading"), nullptr);     // not loaded yet
    EXPECT_EQ(find_named_pack("missing"), nullptr);
    EXPECT_EQ(find_named_pack(nullptr), nullptr);
    // Without the spawned packs' partition the mission packs still answer.
    resource_partition_list[10] = nullptr;
    EXPECT_EQ(find_named_pack("gang"), nullptr);
    EXPECT_EQ(find_named_pack("shared"), mission_shared);
    resource_partition_list.assign(12, nullptr);
  }
  resource_partition_list = saved;
}

// Partition 3 with a heap pool of `size` bytes over memory the test owns.
struct mission_partition {
  explicit mission_partition(uint32_t size, bool heap = true) : memory(size + 0x1000), partition(2, 3) {
    saved = resource_partition_list;
    resource_partition_list.assign(12, nullptr);
    resource_partition_list[3] = &partition;
    pack_pool& pool = partition.pools[0];
    pool.base = memory.data();
    pool.size = size;
    pool.heap = heap ? 1 : 0;
    if (heap) pool.arena.init(pool.base, size + 0x1000, 4096, 4096);
  }
  ~mission_partition() { resource_partition_list = saved; }
  pack_arena& block(uint32_t i) { return partition.pools[0].region_arenas[i]; }
  std::vector<uint8_t> memory;
  resource_partition partition;
  std::vector<resource_partition*> saved;
};

TEST(PartitionBlocks, EachSizeBecomesABlockOfPartitionThreesHeapAndAFreshListReplacesThem) {
  mission_partition m(0x20000);
  debug_capture capture;
  const uint32_t heap_free = m.partition.pools[0].arena.largest_free();
  const uint32_t sizes[] = {3, 0x8000, 0, 0x3000};
  ASSERT_TRUE(pack_partition_set_blocks(sizes));
  EXPECT_EQ(m.block(0).size(), 0x8000u);
  EXPECT_EQ(m.block(1).start, nullptr);  // size 0: no memory
  EXPECT_EQ(m.block(2).size(), 0x3000u);
  EXPECT_EQ(m.block(3).start, nullptr);
  // A block that does not fit gets no memory, with a report; a list longer
  // than the eight blocks is cut.
  const uint32_t too_many[] = {9, 0x1000, 0x100000, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000};
  ASSERT_TRUE(pack_partition_set_blocks(too_many));
  EXPECT_EQ(m.block(0).size(), 0x1000u);
  EXPECT_EQ(m.block(1).start, nullptr);
  EXPECT_EQ(m.block(7).size(), 0x1000u);
  EXPECT_TRUE(capture.contains("does not fit"));
  EXPECT_TRUE(capture.contains("9 blocks asked"));
  // No list: every block goes back to the heap.
  ASSERT_TRUE(pack_partition_set_blocks(nullptr));
  for (uint32_t i = 0; i < pack_pool::region_arena_count; ++i) EXPECT_EQ(m.block(i).start, nullptr) << i;
  EXPECT_EQ(m.partition.pools[0].arena.largest_free(), heap_free);
}

TEST(PartitionBlocks, RefusedWithoutAHeapOrWhileAPackLiesInABlock) {
  debug_capture capture;
  const uint32_t one[] = {1, 0x2000};
  {
    std::vector<resource_partition*> saved = resource_partition_list;
    resource_partition_list.assign(12, nullptr);
    EXPECT_FALSE(pack_partition_set_blocks(one));
    EXPECT_TRUE(capture.contains("no partition 3"));
    resource_partition_list = saved;
  }
  {
    mission_partition plain(0x10000, false);
    // Without a heap there are no blocks: an empty list is already so.
    const uint32_t none[] = {0};
    EXPECT_TRUE(pack_partition_set_blocks(none));
    EXPECT_TRUE(pack_partition_set_blocks(nullptr));
    EXPECT_FALSE(capture.contains("not a heap"));
    EXPECT_FALSE(pack_partition_set_blocks(one));
    EXPECT_TRUE(capture.contains("not a heap"));
  }
  mission_partition m(0x10000);
  ASSERT_TRUE(pack_partition_set_blocks(one));
  const uint32_t sizes[2] = {0x1000, 0};
  worldly_pack_slot* slot = m.partition.create_pack_slot(sizes, 0);
  ASSERT_EQ(m.partition.arena_of_slot(slot), 0);
  slot->state = pack_slot_loaded;
  slot->name = "in_block";
  EXPECT_FALSE(pack_partition_set_blocks(nullptr));
  EXPECT_TRUE(capture.contains("in_block"));
  EXPECT_EQ(m.block(0).size(), 0x2000u);
  // Once it is empty the block may go, and the slot keeps no memory of it.
  slot->state = pack_slot_empty;
  EXPECT_TRUE(pack_partition_set_blocks(nullptr));
  EXPECT_EQ(slot->part_buffer[0], nullptr);
  EXPECT_EQ(slot->part_capacity[0], 0u);
}

}  // namespace

namespace {

TEST(PartitionCurrentPack, TheFirstSlotOfPartitionOneGivesItsPackOnceItIsNotEmpty) {
  std::vector<resource_partition*> saved = resource_partition_list;
  resource_partition_list.assign(12, nullptr);
  EXPECT_EQ(partition_current_pack(), nullptr);  // no partition 1
  {
    resource_partition level(0, 1), other(0, 2);
    resource_partition_list[1] = &level;
    resource_partition_list[2] = &other;
    EXPECT_EQ(partition_current_pack(), nullptr);  // no slot
    pack_directory* const marker = reinterpret_cast<pack_directory*>(0x1000);
    pack_slot(other, "elsewhere", pack_slot_loaded)->directory = marker;
    worldly_pack_slot* first = pack_slot(level, "act_1", pack_slot_empty);
    worldly_pack_slot* second = pack_slot(level, "act_2", pack_slot_loaded);
    second->directory = marker;
    first->directory = marker;
    // An empty first slot answers null even though a later one is loaded.
    EXPECT_EQ(partition_current_pack(), nullptr);
    for (uint32_t state : {pack_slot_reading, pack_slot_read, pack_slot_loaded}) {
      first->state = state;
      EXPECT_EQ(partition_current_pack(), marker) << state;
    }
    first->directory = nullptr;
    EXPECT_EQ(partition_current_pack(), nullptr);
    first->state = pack_slot_empty;
    second->directory = nullptr;
    other.slots.front()->directory = nullptr;
    resource_partition_list.assign(12, nullptr);
  }
  resource_partition_list = saved;
}

}  // namespace
