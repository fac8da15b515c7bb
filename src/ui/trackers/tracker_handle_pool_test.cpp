#include "ui/trackers/tracker_handle_pool.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Any address will do: the pool only stores it.
entity_tracker* fake(int i) { return reinterpret_cast<entity_tracker*>(static_cast<uintptr_t>(0x1000 + 16 * i)); }

TEST(tracker_handle_pool, construction_rounds_the_slot_size_to_a_power_of_two) {
  struct row {
    int32_t capacity;
    uint32_t slot_size;
  } rows[] = {{192, 256}, {256, 256}, {1, 2}, {2, 2}, {3, 4}, {8, 8}, {10, 16}};
  for (const row& r : rows) {
    tracker_handle_pool p(r.capacity);
    EXPECT_EQ(p.slot_size, r.slot_size) << r.capacity;
    EXPECT_EQ(p.mask, r.slot_size - 1) << r.capacity;
    EXPECT_EQ(p.double_slot_size, 2 * r.slot_size) << r.capacity;
    EXPECT_EQ(p.capacity, r.capacity);
    EXPECT_EQ(p.used_count, 0);
  }
}

TEST(tracker_handle_pool, reset_gives_each_slot_its_index_and_caches_slots_0_to_7) {
  tracker_handle_pool p(192);
  for (int i = 0; i < 192; ++i) EXPECT_EQ(p.slots[i].handle, static_cast<uint32_t>(i));
  EXPECT_EQ(p.free_count, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p.free_cache[i], i);
  const uint32_t h = p.acquire(fake(0));
  EXPECT_EQ(h, 775u);
  p.reset();
  EXPECT_EQ(p.used_count, 0);
  EXPECT_EQ(p.slots[7].handle, 7u);
  EXPECT_EQ(p.lookup(h), nullptr);
}

TEST(tracker_handle_pool, a_released_handle_is_stale_once_its_slot_is_reused) {
  tracker_handle_pool p(192);
  const uint32_t first = p.acquire(fake(1));
  EXPECT_EQ(p.lookup(first), fake(1));
  EXPECT_EQ(p.release(first), fake(1));
  EXPECT_EQ(p.lookup(first), nullptr);
  EXPECT_EQ(p.release(first), nullptr) << "twice frees nothing more";
  EXPECT_EQ(p.used_count, 0);
  const uint32_t second = p.acquire(fake(2));
  EXPECT_EQ(second & p.mask, first & p.mask);
  EXPECT_EQ(second, first + 512u);
  EXPECT_EQ(p.lookup(first), nullptr);
  EXPECT_EQ(p.lookup(second), fake(2));
  EXPECT_EQ(p.lookup(0), nullptr);
  EXPECT_EQ(p.release(0), nullptr);
}

// A script may hand in any number: a slot index at or above the capacity
// names no slot, whatever its generation bits.
TEST(tracker_handle_pool, a_handle_whose_slot_lies_past_the_capacity_matches_nothing) {
  tracker_handle_pool p(192);
  std::vector<uint32_t> live;
  for (int i = 0; i < 192; ++i) live.push_back(p.acquire(fake(i)));
  struct row {
    uint32_t low;
    bool in_table;
  } rows[] = {{191, true}, {192, false}, {255, false}};
  for (const row& r : rows) {
    for (uint32_t generation = 0; generation < 4; ++generation) {
      const uint32_t h = r.low | 256u | generation * 512u;
      const bool live_handle = p.slots[r.low < 192 ? r.low : 0].handle == h && r.in_table;
      EXPECT_EQ(p.lookup(h) != nullptr, live_handle) << h;
      if (!live_handle) {
        EXPECT_EQ(p.release(h), nullptr) << h;
      }
    }
  }
  EXPECT_EQ(p.used_count, 192) << "nothing released";
}

// The refill scans the slots from 0 and stops at the capacity, never at
// the slot size; a full pool hands out 0.
TEST(tracker_handle_pool, the_refill_stops_at_the_capacity_and_a_full_pool_gives_0) {
  tracker_handle_pool p(10);
  std::set<uint32_t> slots;
  for (int i = 0; i < 10; ++i) {
    const uint32_t h = p.acquire(fake(i));
    ASSERT_NE(h, 0u) << i;
    EXPECT_LT(h & p.mask, 10u);
    slots.insert(h & p.mask);
  }
  EXPECT_EQ(slots.size(), 10u);
  EXPECT_EQ(p.acquire(fake(10)), 0u);
  EXPECT_EQ(p.used_count, 10);
  const uint32_t some = p.slots[4].handle;
  p.release(some);
  const uint32_t again = p.acquire(fake(11));
  EXPECT_EQ(again & p.mask, 4u);
  EXPECT_EQ(p.acquire(fake(12)), 0u);
}

// The refill on its own: the lowest free slots, eight at most, and only as
// far as the capacity (a pool of 10 with slots 0..7 taken has two to give).
TEST(tracker_handle_pool, the_refill_takes_the_lowest_free_slots_up_to_eight_within_the_capacity) {
  struct row {
    int32_t capacity;
    int32_t taken;  // slots 0 .. taken-1 in use before the refill
    std::vector<int32_t> cached;
  } rows[] = {
      {192, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
      {192, 8, {8, 9, 10, 11, 12, 13, 14, 15}},
      {10, 8, {8, 9}},
      {10, 10, {}},
  };
  for (const row& r : rows) {
    tracker_handle_pool p(r.capacity);
    for (int32_t i = 0; i < r.taken; ++i) p.slots[i].handle |= p.slot_size;
    p.free_count = 0;
    p.refill_free_cache();
    ASSERT_EQ(p.free_count, static_cast<int32_t>(r.cached.size())) << r.capacity << "/" << r.taken;
    for (size_t k = 0; k < r.cached.size(); ++k) EXPECT_EQ(p.free_cache[k], r.cached[k]) << k;
  }
}

}  // namespace
