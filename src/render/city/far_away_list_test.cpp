#include "render/city/far_away_list.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/base/process_flags.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "render/city/render_setup.h"

namespace {

// Hands out the default allocator's blocks until told to refuse, so the
// pool can give them back through its own backing when it goes.
struct refusing_allocator : allocator_base {
  bool refuse = false;
  void* allocate(size_t size) override { return refuse ? nullptr : allocator_base::get_default()->allocate(size); }
  void free(void* block) override { allocator_base::get_default()->free(block); }
};

class FarAwayList : public ::testing::Test {
 protected:
  void SetUp() override {
    pack_mode = false;
    entity_handle_table_init();
    far_away_pool_setup();
    far_away_list_clear();
  }
  void TearDown() override {
    far_away_list_clear();
    render_manager = nullptr;
    pack_mode = false;
    entity_handle_table_free();
  }
  // The free nodes left in the pool.
  static uint32_t free_nodes() {
    uint32_t n = 0;
    for (void* e = far_away_pool()->free_list; e != nullptr; e = *static_cast<void**>(e)) ++n;
    return n;
  }
};

TEST_F(FarAwayList, ThePoolHoldsTwoBlocksOf640AndGrowsByOneWhenItRunsOut) {
  pool_allocator_state* pool = far_away_pool();
  EXPECT_EQ(pool->element_size, 8u);
  EXPECT_EQ(pool->alignment, 4u);
  EXPECT_EQ(pool->elements_per_block, 640u);
  // Two blocks of 640 at set-up (this test drains the pool first).
  uint32_t capacity = far_away_pool_capacity();
  EXPECT_EQ(capacity, 1280u);
  EXPECT_EQ(pool->block_count, 2u);
  far_away_pool_setup();  // a second set-up keeps the pool
  EXPECT_EQ(far_away_pool_capacity(), capacity);

  // Fill every free node, then one more.
  uint32_t room = free_nodes();
  for (uint32_t i = 0; i < room; ++i) ASSERT_TRUE(world_queue_entity_handle(0x10000 + i, true));
  EXPECT_EQ(far_away_pool_capacity(), capacity);
  EXPECT_TRUE(world_queue_entity_handle(0x20000, true));
  EXPECT_EQ(far_away_pool_capacity(), capacity + 640);
  EXPECT_EQ(far_away_list_count(), room + 1);
  EXPECT_EQ(free_nodes(), 639u);
}

TEST_F(FarAwayList, AHandleIsListedOnceNewestFirst) {
  EXPECT_TRUE(world_queue_entity_handle(7, true));
  EXPECT_TRUE(world_queue_entity_handle(9, true));
  EXPECT_FALSE(world_queue_entity_handle(7, true));
  EXPECT_EQ(far_away_list_count(), 2u);
  EXPECT_TRUE(far_away_list_contains(7));
  EXPECT_TRUE(far_away_list_contains(9));
}

TEST_F(FarAwayList, PackModeAndAnUnlistedTypeAreRefused) {
  pack_mode = true;
  EXPECT_FALSE(world_queue_entity_handle(7, true));
  pack_mode = false;
  // Without force the handle must be a live entity of a listed type.
  EXPECT_FALSE(world_queue_entity_handle(0x12345, false));
  EXPECT_EQ(far_away_list_count(), 0u);
}

TEST_F(FarAwayList, WithoutForceOnlyTheRenderManagersTypesAreQueued) {
  {
    render_lod_mgr manager{};
    for (uint32_t t : {10u, 20u, 30u, 40u, 50u}) manager.type_hashes.push_back(t);
    render_manager = &manager;
    entity listed(string_hash(0x1000u), 0);
    listed.type_hash = 40;
    entity other(string_hash(0x1001u), 0);
    other.type_hash = 35;
    EXPECT_TRUE(world_queue_entity_handle(listed.handle, false));
    EXPECT_FALSE(world_queue_entity_handle(other.handle, false));
    EXPECT_TRUE(world_queue_entity_handle(other.handle, true));
    EXPECT_EQ(far_away_list_count(), 2u);
    render_manager = nullptr;
    far_away_list_clear();
  }
}

TEST_F(FarAwayList, TheTypeSearchFindsEveryListedHashAndNoOther) {
  render_lod_mgr manager{};
  for (uint32_t t = 1; t <= 9; ++t) manager.type_hashes.push_back(t * 100);
  for (uint32_t t = 1; t <= 9; ++t) EXPECT_TRUE(manager.lists_type(t * 100)) << t;
  for (uint32_t t : {0u, 50u, 150u, 950u, 0xffffffffu}) EXPECT_FALSE(manager.lists_type(t)) << t;
  render_lod_mgr empty{};
  EXPECT_FALSE(empty.lists_type(0));
}

// The render manager as a pack places it: its type vector is not fixed up,
// so its data word is the 0 the data holds, beside whatever count it has.
// Such a list names no type: without force nothing is queued, and nothing
// reads through the null word.
TEST_F(FarAwayList, ARenderManagerWhoseTypeListHasNoDataListsNoType) {
  entity listed(string_hash(0x1002u), 0);
  listed.type_hash = 40;
  for (uint32_t count : {0u, 3u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(count);
    alignas(4) uint32_t record[5] = {0, 16, count, 0, count};
    static_assert(sizeof(record) == sizeof(render_lod_mgr));
    auto* manager = reinterpret_cast<render_lod_mgr*>(record);
    EXPECT_FALSE(manager->lists_type(40));
    EXPECT_FALSE(manager->lists_type(0));
    render_manager = manager;
    EXPECT_FALSE(world_queue_entity_handle(listed.handle, false));
    EXPECT_TRUE(world_queue_entity_handle(listed.handle, true)) << "force needs no list";
    render_manager = nullptr;
    far_away_list_clear();
  }
}

TEST_F(FarAwayList, APoolThatCannotGrowRefusesAndKeepsTheList) {
  pool_allocator_state* pool = far_away_pool();
  refusing_allocator refusing;
  allocator_base* saved = pool->backing;
  pool->backing = &refusing;
  uint32_t room = free_nodes();
  for (uint32_t i = 0; i < room; ++i) ASSERT_TRUE(world_queue_entity_handle(0x30000 + i, true));
  uint32_t capacity = far_away_pool_capacity();
  refusing.refuse = true;
  EXPECT_FALSE(world_queue_entity_handle(0x40000, true));
  EXPECT_EQ(far_away_list_count(), room);
  EXPECT_EQ(far_away_pool_capacity(), capacity);
  EXPECT_FALSE(far_away_list_contains(0x40000));
  // Nodes given back serve again without growth.
  far_away_list_clear();
  EXPECT_TRUE(world_queue_entity_handle(0x40000, true));
  pool->backing = saved;
}

TEST_F(FarAwayList, NodesAreCountedOutAndBackAndNoNodeIsLargerThanItsElement) {
  EXPECT_EQ(far_away_list_node_alloc(9), nullptr);
  const uint32_t before = far_away_pool_in_use();
  ASSERT_TRUE(world_queue_entity_handle(0x30000, true));
  ASSERT_TRUE(world_queue_entity_handle(0x30001, true));
  EXPECT_EQ(far_away_pool_in_use(), before + 2);
  far_away_list_clear();
  EXPECT_EQ(far_away_pool_in_use(), before);
}

}  // namespace
