/*
 * Tests the entity base object by itself: the state its constructor leaves, lookup by id and
 * handle, the spawn roll, flag bits, event callbacks and the type tests. The tests build entities
 * inside a shared world fixture and read their public fields directly. Lookups go through
 * find_entity and entity_from_handle, so registration is checked from outside the object too.
 */
#include "entity/model/entity_base.h"

#include <gtest/gtest.h>

#include "crt/crt.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"

namespace {

class EntityBase : public entity_test::world_fixture {};

TEST_F(EntityBase, ConstructionDefaults) {
  entity_base e(string_hash("crate_01"), entity_base::flag_visible);
  EXPECT_NE(e.handle, 0u);
  EXPECT_EQ(e.id, compute_string_hash("crate_01"));
  EXPECT_EQ(e.flags & entity_base::flag_visible, entity_base::flag_visible);
  EXPECT_NE(e.flags & entity_base::flag_spawn_passed, 0u);
  EXPECT_NE(e.flags2 & entity_base::flags2_constructed, 0u);
  EXPECT_NE(e.flags2 & entity_base::flags2_transform_changed, 0u);
  EXPECT_EQ(e.get_distance_clip(), 10u);
  EXPECT_EQ(e.member_index, 0xFFFF);
  // A spawn roll is at most 65535, so this default lets every entity through, which fits the
  // flag_spawn_passed bit checked above.
  EXPECT_EQ(e.spawn_chance, 0xFFFF);
  EXPECT_EQ(e.member_slot, 0xFF);
  EXPECT_EQ(e.byte_58, 0xFF);
  EXPECT_EQ(e.bone_matrix_index, 0xFF);
  EXPECT_EQ(e.home_region_index, 0xFFFF);
  EXPECT_EQ(e.interfaces, nullptr);
  ASSERT_NE(e.local_po, nullptr);
  // Both pointers name one matrix until set_parent gives the entity a separate world matrix, so a
  // root's local write is its world write.
  EXPECT_EQ(e.world_po, e.local_po);
  EXPECT_EQ(e.local_po->m[0][0], 1.0f);
  EXPECT_EQ(e.local_po->m[3][3], 1.0f);
  EXPECT_EQ(e.get_flavor(), 2u);
  EXPECT_TRUE(e.is_entity_base());
  EXPECT_FALSE(e.is_entity());
  uint32_t id = e.id;
  EXPECT_EQ(find_entity(&id, flavor_base), &e);
}

TEST_F(EntityBase, StaticEntityRefusesFlagChangesAndHasNoLocalPo) {
  entity_base e(string_hash("wall"), entity_base::flag_static);
  EXPECT_EQ(e.local_po, nullptr);
  // Both setters are called on bits that start clear, so a refused change shows as the bit still
  // being 0.
  e.set_flags(entity_base::flag_visible, true);
  e.set_flags2(entity_base::flags2_hero, true);
  EXPECT_EQ(e.flags & entity_base::flag_visible, 0u);
  EXPECT_FALSE(e.is_hero());
  uint32_t id = e.id;
  EXPECT_EQ(find_entity(&id, flavor_ignore), nullptr);  // static entities are not registered
}

TEST_F(EntityBase, IdZeroIsNeverRegistered) {
  // The entity must be alive during the lookup, or a null result would prove nothing about id 0.
  entity_base e;
  uint32_t zero = 0;
  EXPECT_EQ(find_entity(&zero, flavor_ignore), nullptr);
}

TEST_F(EntityBase, SpawnRollAgainstTheChance) {
  // seed 1: the first draw is 41, the roll trunc(41 / 32767 * 65535) = 82
  struct roll_case {
    uint16_t chance;
    bool passes;
  } cases[] = {{0xFFFF, true}, {82, true}, {81, false}, {0, false}};
  for (const roll_case& c : cases) {
    entity_base e;
    e.spawn_chance = c.chance;
    // Seeding after construction and directly before init gives each case the same first draw,
    // whatever random numbers were used earlier.
    srand(1);
    e.init(true, 0, 0, true);
    // The comparison is inclusive: roll 82 passes a chance of 82 and fails one of 81.
    EXPECT_EQ((e.flags & entity_base::flag_spawn_passed) != 0, c.passes) << c.chance;
  }
}

TEST_F(EntityBase, TryMarkQueuedOnlyOnceUntilCleared) {
  entity_base e;
  EXPECT_TRUE(e.try_mark_queued());
  EXPECT_FALSE(e.try_mark_queued());
  EXPECT_FALSE(e.try_mark_queued());
  // Nothing in try_mark_queued resets the bit, so it is cleared by hand before the next call can
  // succeed.
  e.flags2 &= ~entity_base::flags2_queued_moved;
  EXPECT_TRUE(e.try_mark_queued());
}

TEST_F(EntityBase, HeroMarkIsFlags2Bit9) {
  entity_base e;
  e.set_hero(true);
  // The literal 0x200 is 1 << 9, so the test fails if the flag is moved to another bit, even if
  // the constant moves with it.
  EXPECT_EQ(e.flags2 & 0x200u, 0x200u);
  EXPECT_TRUE(e.is_hero());
  e.set_hero(false);
  EXPECT_FALSE(e.is_hero());
}

TEST_F(EntityBase, CollideEntityCallbacksSetTheCollisionBit) {
  entity_base e;
  // A callback for another event comes first, to show that the bit depends on the event and not on
  // having callbacks at all.
  e.add_callback(event_id::DAMAGED, event_count_callback, 0, false);
  EXPECT_EQ(e.flags2 & entity_base::flags2_collide_entity_callbacks, 0u);
  e.add_callback(event_id::COLLIDE_ENTITY, event_count_callback, 0, false);
  EXPECT_NE(e.flags2 & entity_base::flags2_collide_entity_callbacks, 0u);
  EXPECT_TRUE(e.has_callbacks(event_id::COLLIDE_ENTITY));
}

TEST_F(EntityBase, CallbackRefCountsRaises) {
  entity_base e;
  event_callback_ref ref;
  ref.add(e.handle, event_id::HIT_PAUSE, event_count_callback, 0);
  ASSERT_NE(ref.callback_id, 0u);
  for (int i = 0; i < 3; ++i) e.raise_event(event_id::HIT_PAUSE);
  EXPECT_EQ(ref.count, 3u);
  ref.remove(e.handle, event_id::HIT_PAUSE);
  EXPECT_EQ(ref.callback_id, 0u);
  // Removal clears callback_id but keeps the count, so a raise that still reached the callback
  // would show as 4.
  e.raise_event(event_id::HIT_PAUSE);
  EXPECT_EQ(ref.count, 3u);

  // a handle that does not resolve registers nothing but still resets the count
  event_callback_ref stale;
  stale.count = 9;
  stale.add(0x12345678u, event_id::HIT_PAUSE, event_count_callback, 0);
  EXPECT_EQ(stale.callback_id, 0u);
  EXPECT_EQ(stale.count, 0u);

  event_callback_ref unaddressed;
  unaddressed.add_unaddressed(event_id::GAME_PAUSED, event_count_callback, 0);
  raise_event(event_id::GAME_PAUSED, 0);
  raise_event(event_id::GAME_PAUSED, 0);
  EXPECT_EQ(unaddressed.count, 2u);
  unaddressed.remove_unaddressed(event_id::GAME_PAUSED);
  EXPECT_EQ(unaddressed.callback_id, 0u);
}

TEST_F(EntityBase, DeletingAnEntityReleasesItsHandleAndId) {
  // Allocated on the heap so that its life can end in mid-test; handle and id are copied first
  // because the object can't be read after the delete.
  auto* e = new entity_base(string_hash("barrel"), 0);
  uint32_t handle = e->handle;
  uint32_t id = e->id;
  EXPECT_EQ(find_entity(&id, flavor_ignore), e);
  delete e;
  EXPECT_EQ(entity_from_handle(handle), nullptr);
  EXPECT_EQ(find_entity(&id, flavor_ignore), nullptr);
}

TEST_F(EntityBase, TypeTestsOfTheFamily) {
  keld_base k;
  entity_base b;
  entity e;
  struct row {
    keld_base* object;
    bool entity_base_test, entity_test, actor_test;
  } rows[] = {{&k, false, false, false}, {&b, true, false, false}, {&e, true, true, false}};
  // The calls go through keld_base pointers, so the object's real class picks each answer, not the
  // pointer's type.
  for (const row& r : rows) {
    EXPECT_TRUE(r.object->is_keld_base());
    EXPECT_EQ(r.object->is_entity_base(), r.entity_base_test);
    EXPECT_EQ(r.object->is_entity(), r.entity_test);
    EXPECT_EQ(r.object->is_actor(), r.actor_test);
    EXPECT_FALSE(r.object->is_conglomerate());
    EXPECT_FALSE(r.object->is_camera());
    EXPECT_FALSE(r.object->is_spare_kind_a());
    EXPECT_FALSE(r.object->is_spare_kind_d());
    EXPECT_FALSE(r.object->is_finger_of_god());
  }
  EXPECT_EQ(k.get_class_hash(), compute_string_hash("keld_base"));
  EXPECT_EQ(k.get_size(), 8u);
  EXPECT_EQ(b.get_size(), 80u);
  EXPECT_EQ(e.get_size(), 160u);
  // is_a accepts the hash of a class's ancestors, but not of a class derived from it: an entity is
  // an entity_base, never the reverse.
  EXPECT_TRUE(e.is_a(compute_string_hash("entity_base")));
  EXPECT_TRUE(e.is_a(compute_string_hash("keld_base")));
  EXPECT_TRUE(e.is_a(compute_string_hash("mash_virtual_base")));
  EXPECT_FALSE(b.is_a(compute_string_hash("entity")));
}

}  // namespace
