#include "entity/handles/entity_handle.h"

#include <gtest/gtest.h>

#include <vector>

#include "entity/model/keld_base.h"

namespace {

// Each test starts from a freshly initialised table.
class EntityHandleTable : public ::testing::Test {
 protected:
  void SetUp() override { entity_handle_table_init(); }
  void TearDown() override { entity_handle_table_free(); }

  keld_base* fake(uintptr_t n) { return reinterpret_cast<keld_base*>(0x1000 + n * 16); }
};

TEST_F(EntityHandleTable, FirstHandlesAreSlotsInOrderWithGenerationOne) {
  for (uint32_t i = 0; i < 40; ++i) {
    uint32_t h = entity_handle_alloc(fake(i));
    EXPECT_EQ(h, 0x8000u + i);
    EXPECT_EQ(entity_from_handle(h), fake(i));
  }
}

TEST_F(EntityHandleTable, ReleasedAndReissuedHandlesGoStale) {
  uint32_t a = entity_handle_alloc(fake(1));
  entity_handle_release(&a);
  EXPECT_EQ(entity_from_handle(a), nullptr);
  // drain the ring until slot 0 comes round again
  uint32_t reissued = 0;
  for (int i = 0; i < 64 && reissued == 0; ++i) {
    uint32_t h = entity_handle_alloc(fake(2));
    if ((h & entity_handle_index_mask) == (a & entity_handle_index_mask)) reissued = h;
  }
  ASSERT_NE(reissued, 0u);
  EXPECT_EQ(reissued, a + entity_handle_generation_step);
  EXPECT_EQ(entity_from_handle(a), nullptr);
  EXPECT_EQ(entity_from_handle(reissued), fake(2));
}

TEST_F(EntityHandleTable, ZeroAndCorruptHandlesResolveToNull) {
  EXPECT_EQ(entity_from_handle(0u), nullptr);
  uint32_t h = entity_handle_alloc(fake(1));
  EXPECT_EQ(entity_from_handle(h ^ 0x00010000u), nullptr);  // other generation
  EXPECT_EQ(entity_from_handle(0x7fffu), nullptr);          // index past the issued range
  EXPECT_EQ(entity_from_handle(0xffffffffu), nullptr);
}

TEST_F(EntityHandleTable, RingHandsOutFreedSlotsFirstThenScans) {
  std::vector<uint32_t> handles;
  for (uint32_t i = 0; i < 100; ++i) handles.push_back(entity_handle_alloc(fake(i)));
  // the ring is empty once 100 handles are out (32 are taken per refill)
  while (g_entity_handle_table.count > 0) {
    uint32_t h = entity_handle_alloc(fake(0));
    handles.push_back(h);
  }
  uint32_t in_use = static_cast<uint32_t>(handles.size());
  for (uint32_t i = 10; i < 50; ++i) entity_handle_release(&handles[i]);
  std::vector<uint32_t> slots;
  for (int i = 0; i < 40; ++i) slots.push_back(entity_handle_alloc(fake(7)) & entity_handle_index_mask);
  // 32 from the ring in the order freed, then 42..49 found by the scan
  for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(slots[i], 10 + i) << i;
  // the scan that found 42..49 also queued the first free slots above those in use
  EXPECT_EQ(entity_handle_alloc(fake(8)) & entity_handle_index_mask, in_use);
}

TEST_F(EntityHandleTable, GenerationNeverWrapsToZero) {
  // slot 0 one step before its generation wraps round
  g_entity_handle_table.slots[0].handle = 0xFFFF8000u;
  uint32_t h = entity_handle_alloc(fake(1));
  ASSERT_EQ(h & entity_handle_index_mask, 0u);
  EXPECT_NE(h, 0u);
  EXPECT_EQ(h, 0x8000u);
  EXPECT_EQ(entity_from_handle(h), fake(1));
}

TEST_F(EntityHandleTable, ExhaustionReturnsZeroAndRecovers) {
  for (uint32_t i = 0; i < entity_handle_slot_count; ++i) ASSERT_NE(entity_handle_alloc(fake(1)), 0u) << i;
  EXPECT_EQ(entity_handle_alloc(fake(2)), 0u);
  // releasing 0 must not free slot 0
  uint32_t none = 0;
  entity_handle_release(&none);
  EXPECT_EQ(entity_from_handle(0x8000u), fake(1));
  uint32_t h = 0x8000u + 5;
  entity_handle_release(&h);
  EXPECT_EQ(entity_handle_alloc(fake(3)), 0x10000u + 5);
}

TEST_F(EntityHandleTable, StaleOrRepeatedReleaseLeavesTheNewHolderAlone) {
  uint32_t a = entity_handle_alloc(fake(1));
  uint32_t copy = a;
  entity_handle_release(&a);
  uint32_t b = 0;
  while ((b & entity_handle_index_mask) != (copy & entity_handle_index_mask) || b == 0) b = entity_handle_alloc(fake(2));
  entity_handle_release(&copy);  // the old holder releases again
  EXPECT_EQ(entity_from_handle(b), fake(2));
}

TEST_F(EntityHandleTable, KeldBaseTakesAndReleasesItsHandle) {
  uint32_t h;
  {
    keld_base object;
    h = object.handle;
    ASSERT_NE(h, 0u);
    EXPECT_EQ(entity_from_handle(h), &object);
  }
  EXPECT_EQ(entity_from_handle(h), nullptr);
}

}  // namespace
