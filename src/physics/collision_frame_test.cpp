/*
 * Exercises the per-frame collision helpers: a bump arena, a gate that decides when a proximity
 * set is rebuilt, a capped list of entities marked as moved, a region lookup by name hash and
 * three element pools. The arena, the lists and the index are shared by the whole process, so a
 * test that needs a known start resets or drains them first. The two tests that use entities
 * process the moved-entity list near their end, while the remaining entities are still alive.
 */
#include "physics/collision_frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"

namespace {

TEST(CollisionArena, AnswersNullPastItsEndAndMarkRestoreBracketsAUser) {
  collision_arena_create();
  collision_arena_reset();
  collision_arena_state mark;
  // Taken on the empty arena, so mark.base doubles as the start address against which the later
  // checks compare pointers and the top.
  collision_arena_mark(&mark);
  EXPECT_EQ(mark.capacity, 0x10000u);
  EXPECT_EQ(mark.alignment, 16u);
  ASSERT_NE(mark.base, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(mark.base) % 16, 0u);

  // Sizes round up to 16; the last byte fits, one more does not.
  auto* a = static_cast<uint8_t*>(collision_arena_alloc(1));
  ASSERT_EQ(a, mark.base);
  EXPECT_EQ(collision_arena_in_use, 1);
  // 0x10000 - 32 is already a multiple of 16. With the 16 bytes that the one-byte request took,
  // 0x10000 - 16 bytes are used, and exactly one 16-byte request still fits.
  auto* b = static_cast<uint8_t*>(collision_arena_alloc(0x10000 - 32));
  ASSERT_EQ(b, mark.base + 16);
  EXPECT_NE(collision_arena_alloc(16), nullptr);
  EXPECT_EQ(collision_arena_alloc(1), nullptr);
  // This size is a multiple of 16 already, so rounding leaves it alone. Added to a 32-bit address
  // it would land 16 bytes lower, and a plain comparison with the end would accept it.
  EXPECT_EQ(collision_arena_alloc(0xFFFFFFF0u), nullptr);  // no wrap past the end either
  EXPECT_EQ(collision_arena_peek().top, mark.base + 0x10000);

  // Back to the mark: empty again, so the in-use flag goes.
  collision_arena_restore(mark);
  EXPECT_EQ(collision_arena_peek().top, mark.base);
  EXPECT_EQ(collision_arena_in_use, 0);

  // A restore that leaves data keeps the flag.
  collision_arena_state outer;
  // Nested marks are undone innermost first: inner brings the top from 128 back to 64, where data
  // remains, and outer brings it to 0.
  collision_arena_mark(&outer);
  ASSERT_NE(collision_arena_alloc(64), nullptr);
  collision_arena_state inner;
  collision_arena_mark(&inner);
  ASSERT_NE(collision_arena_alloc(64), nullptr);
  collision_arena_restore(inner);
  EXPECT_EQ(collision_arena_peek().top, mark.base + 64);
  EXPECT_EQ(collision_arena_in_use, 1);
  collision_arena_restore(outer);
  EXPECT_EQ(collision_arena_in_use, 0);

  // Something has to be in use here, or the check after the frame begins would pass without any
  // emptying.
  ASSERT_NE(collision_arena_alloc(32), nullptr);
  collision_frame_begin();  // every tick empties it
  EXPECT_EQ(collision_arena_peek().top, mark.base);
}

struct counting_set {
  int rebuilds = 0;
  int updates = 0;
  float last_dt = 0;
  // The lambdas capture nothing and reach the counters only through the pointer passed first, so
  // the counting_set must outlive the gate it returns.
  proximity_refresh_set gate() {
    return {this, [](void* s) { ++static_cast<counting_set*>(s)->rebuilds; },
            [](void* s, float dt) {
              auto* c = static_cast<counting_set*>(s);
              ++c->updates;
              c->last_dt = dt;
            }};
  }
};

TEST(ProximityRefresh, RebuildsOnlyAfterTheHeroMovedMoreThanFourUnits) {
  entity_base hero;
  counting_set set;
  vector3d cached(0, 0, 0);
  position_cache_invalidate(cached);
  EXPECT_FALSE(position_cache_is_set(cached));

  // The rows build on each other. The first makes (10, 0, 0) the reference; the next two are each
  // exactly 4 from it and leave it alone; 14.01 is 4.01 away and becomes the new reference, from
  // which the last row is again 4.01 away, along z.
  struct step {
    vector3d hero;
    bool rebuilds;
  };
  // The reference moves only on a rebuild.
  const step steps[] = {
      {{10, 0, 0}, true},   // after an invalidation, always
      {{14, 0, 0}, false},  // exactly 4 units
      {{10, 4, 0}, false},
      {{14.01f, 0, 0}, true},
      {{14.01f, 0, 4.01f}, true},
  };
  for (const step& s : steps) {
    hero.set_abs_position(s.hero);
    const int before = set.rebuilds;
    EXPECT_EQ(proximity_refresh(cached, set.gate(), &hero, 0.25f), s.rebuilds);
    EXPECT_EQ(set.rebuilds - before, s.rebuilds ? 1 : 0);
  }
  // One update per call, with or without a rebuild: five steps, five updates, two fewer of them
  // coming with no rebuild.
  EXPECT_EQ(set.updates, 5);
  EXPECT_EQ(set.last_dt, 0.25f);
  // The last row rebuilt, so the hero's position of that row was stored as the reference.
  EXPECT_EQ(cached.z, 4.01f);

  // Without a hero the cached position is the reference: no rebuild, until
  // the cache is invalidated.
  EXPECT_FALSE(proximity_refresh(cached, set.gate(), nullptr, 0.0f));
  position_cache_invalidate(cached);
  EXPECT_TRUE(proximity_refresh(cached, set.gate(), nullptr, 0.0f));
  moved_entity_list_process();
}

TEST(AlwaysMovingList, HoldsFortyClosesGapsAndMarksItsEntitiesMoved) {
  // Entities need handles here.
  if (g_entity_handle_table.slots == nullptr) entity_handle_table_init();
  // The list outlives a single test. Removing the front handle moves the next one to index 0, so
  // the loop ends when the list is empty.
  while (always_moving_list_count() > 0)
    always_moving_list_remove_handle(always_moving_list_handle(0));
  std::vector<std::unique_ptr<entity_base>> entities;
  for (int i = 0; i < 41; ++i) entities.push_back(std::make_unique<entity_base>());
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(always_moving_list_add(entities[i].get()));
  EXPECT_FALSE(always_moving_list_add(entities[40].get()));
  EXPECT_FALSE(always_moving_list_add(entities[3].get()));
  EXPECT_EQ(always_moving_list_count(), 40u);
  EXPECT_TRUE(entities[0]->flags & entity_base::flag_every_frame_moved);

  always_moving_list_remove(entities[1].get());
  EXPECT_FALSE(entities[1]->flags & entity_base::flag_every_frame_moved);
  EXPECT_EQ(always_moving_list_count(), 39u);
  // The list closed the gap: entity 2 moved from index 2 to index 1.
  EXPECT_EQ(always_moving_list_handle(1), entities[2]->handle);

  // Destroyed entities are purged, the order of the rest kept.
  const uint32_t third = entities[3]->handle, fifth = entities[5]->handle;
  // The list now holds entities 0, 2, 3, 4, 5 and on. Without 2 and 4 it goes from 39 to 37
  // entries, with entity 3 at index 1 and entity 5 at index 2.
  entities[2].reset();
  entities[4].reset();
  always_moving_list_purge();
  EXPECT_EQ(always_moving_list_count(), 37u);
  EXPECT_EQ(always_moving_list_handle(1), third);
  EXPECT_EQ(always_moving_list_handle(2), fifth);

  moved_entity_list_process();
  always_moving_list_mark_moved();
  // A set makes the check independent of order and lets the list hold other handles as well.
  std::set<uint32_t> moved(moved_entity_list, moved_entity_list + moved_entity_list_count());
  for (uint32_t i = 0; i < always_moving_list_count(); ++i) EXPECT_TRUE(moved.count(always_moving_list_handle(i)));
  moved_entity_list_process();
  while (always_moving_list_count() > 0) always_moving_list_remove_handle(always_moving_list_handle(0));
}

TEST(RegionNameIndex, FindsTheFirstRegionOfANameAndSkipsGaps) {
  // Only the addresses serve as regions; the values are never read.
  int a, b, c;
  void* regions[] = {&a, nullptr, &b, &c};
  const uint32_t hashes[] = {11, 22, 33, 11};
  EXPECT_EQ(region_name_index_find(11), nullptr);
  region_name_index_build(regions, hashes, 4);
  // The null region is left out together with its hash 22, while both regions of hash 11 count,
  // which makes three.
  EXPECT_EQ(region_name_index_count(), 3u);
  EXPECT_EQ(region_name_index_find(11), &a);
  EXPECT_EQ(region_name_index_find(33), &b);
  EXPECT_EQ(region_name_index_find(22), nullptr);
  region_name_index_clear();
  EXPECT_EQ(region_name_index_find(11), nullptr);
}

TEST(ScratchPools, HandOutDistinctElementsAndTakeThemBack) {
  // One row per pool: the wrappers bring typed functions to a common void* form, so a single loop
  // can test all three.
  struct pool {
    void* (*take)();
    void (*give)(void*);
    uintptr_t alignment;
  };
  const pool pools[] = {{[]() -> void* { return primitive2_list_alloc(); },
                         [](void* e) { primitive2_list_free(static_cast<primitive2_list_t*>(e)); }, 4},
                        {[]() -> void* { return closest_points_pair_alloc(); },
                         [](void* e) { closest_points_pair_free(static_cast<closest_points_pair_t*>(e)); }, 4},
                        {intraframe_trajectory_alloc, intraframe_trajectory_free, 16}};
  for (const pool& p : pools) {
    std::set<void*> seen;
    std::vector<void*> taken;
    // More than one block's worth: the pools grow.
    for (int i = 0; i < 200; ++i) {
      void* e = p.take();
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(e) % p.alignment, 0u);
      // The insertion fails for an address already in the set, which catches an element handed out
      // twice while still taken.
      EXPECT_TRUE(seen.insert(e).second);
      taken.push_back(e);
    }
    p.give(taken.back());
    // The element given back last is the first to be handed out again. Taking it back also leaves
    // all 200 taken, so the loop below returns each one once.
    EXPECT_EQ(p.take(), taken.back());
    for (void* e : taken) p.give(e);
  }
}

}  // namespace
