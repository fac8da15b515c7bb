/*
 * Spawns effect instances from definitions built in memory and checks their reference words,
 * times, links and pools after spawning, updating, restarting, stopping and releasing. The fixture
 * starts the runtime for each test and shuts it down afterwards, so instances still held at the
 * end of a test are not released one by one. Time moves only when a test sets it, mostly through
 * next_frame, which advances the frame number and runs the update. Tests read the shared state
 * directly, including slots already released, because the instance array stays in place until
 * shutdown.
 */
#include "world/effects/particles/efx_instances.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/locks/shared_spin_lock.h"
#include "world/effects/particles/efx.h"
#include "world/effects/particles/loading/efx_definition.h"
#include "world/effects/particles/loading/efx_directory.h"
#include "world/effects/particles/loading/efx_resource_dictionary.h"

namespace {

// A definition of one group-A element (and, when asked, trail elements),
// made in the test's memory. The element is of the kind that makes no
// particle, so the references counted here are the instance's own.
struct TestEffect {
  FxEffect effect;
  FxElement elements[3];

  // Zeroing the whole object first leaves the fields not set here at zero, so a test states only
  // what it changes. The trails go in elements 1 up to the given count, which must not exceed 2
  // because the array holds three.
  explicit TestEffect(int32_t duration_ms, uint32_t hash = 0x1234, int trails = 0) {
    std::memset(this, 0, sizeof *this);
    effect.name = "test_effect";
    effect.hash = hash;
    effect.duration_ms = duration_ms;
    effect.group_a = 1;
    effect.group_c = static_cast<uint32_t>(trails);
    // Points into this same object, so a copied TestEffect would still refer to the elements of
    // the one it was copied from.
    effect.elements = elements;
    elements[0].type = 11;
    for (int i = 1; i <= trails; ++i) elements[i].type = 4;
  }
  // Writes a float at a raw byte offset within the element, for fields the tests address by
  // position instead of by name.
  void put(int element, uint32_t offset, float value) {
    std::memcpy(reinterpret_cast<uint8_t*>(&elements[element]) + offset, &value, 4);
  }
};

// The translation sits in the fourth row, and the rest stays identity.
matrix4x4 at(float x, float y, float z) {
  matrix4x4 m;
  m.set_identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

class EfxInstances : public ::testing::Test {
 protected:
  // The two generator words are saved before the runtime starts, so whatever a test draws from
  // them can be undone in TearDown.
  void SetUp() override {
    saved_bits = efx_resource_dictionary.random_bits;
    saved_pairs = efx_resource_dictionary.pairs_left;
    efx_init();
    state = efx_get_state();
    ASSERT_NE(state, nullptr);
  }
  void TearDown() override {
    efx_shutdown();
    // The dictionary's level generator is pinned by its own start-up test.
    efx_resource_dictionary.random_bits = saved_bits;
    efx_resource_dictionary.pairs_left = saved_pairs;
  }

  // An instance's index in the state's array is what its children store as their parent.
  uint16_t slot(const FxInstance* instance) { return static_cast<uint16_t>(instance - state->instances); }
  void next_frame(int32_t time_ms) {
    state->time_ms = time_ms;
    // Without a new frame number the update would skip instances it has already handled, however
    // far the time had moved.
    ++state->frame_number;
    efx_update_all();
  }

  efx_state* state = nullptr;
  uint32_t saved_bits = 0;
  uint32_t saved_pairs = 0;
};

TEST_F(EfxInstances, DurationZeroHoldsOnlyTheCreatorAndADurationAddsTheSelfReference) {
  TestEffect once(0), lasting(500);
  FxInstance* a = efx_spawn_instance(state, &once.effect, 10.7, at(0, 0, 0), efx_no_parent);
  FxInstance* b = efx_spawn_instance(state, &lasting.effect, 10.7, at(0, 0, 0), efx_no_parent);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The spawn's exclusive lock is given back.
  EXPECT_EQ(a->refs, 1u);
  // The self reference is both a flag and one of the counted references, so the word is
  // 0x00010002: the flag, the creator and the instance itself.
  EXPECT_EQ(b->refs, efx_refs_self | 2u);
  EXPECT_EQ(a->start_time, 10);
  EXPECT_EQ(a->last_time, 10);
  // A root names its own slot as its parent, not efx_no_parent, which is only the argument that
  // asks for a root.
  EXPECT_EQ(a->parent, slot(a));
  EXPECT_EQ(a->sprite_list, efx_no_link);
  EXPECT_LT(a->random_offset, 479);
  EXPECT_LT(b->random_offset, 479);
}

TEST_F(EfxInstances, ReleasingRightAfterSpawnDropsBothReferences) {
  TestEffect lasting(500);
  FxInstance* instance = efx_spawn_instance(state, &lasting.effect, 0, at(0, 0, 0), efx_no_parent);
  ASSERT_NE(instance, nullptr);
  efx_instance_release(instance);
  EXPECT_EQ(instance->refs, 0u);
  EXPECT_EQ(instance->definition, nullptr);
  EXPECT_EQ(state->instance_died, 1);
  // Null and a runtime that is gone are ignored.
  efx_instance_release(nullptr);
}

TEST_F(EfxInstances, ALastingEffectStopsEmittingAfterItsDurationButTheCreatorKeepsIt) {
  TestEffect lasting(500);
  FxInstance* instance = efx_spawn_instance(state, &lasting.effect, 0, at(0, 0, 0), efx_no_parent);
  ASSERT_NE(instance, nullptr);
  // 400 is still within the 500 ms duration, so the self reference stays; at 501 it goes and the
  // count falls from 2 to 1.
  next_frame(400);
  EXPECT_TRUE(instance->refs & efx_refs_self);
  EXPECT_EQ(instance->last_time, 400);
  next_frame(501);
  EXPECT_EQ(instance->refs, 1u);
  EXPECT_NE(instance->definition, nullptr);
  efx_instance_release(instance);
  EXPECT_EQ(instance->definition, nullptr);
}

TEST_F(EfxInstances, AChildKeepsItsRootAliveAndStoppingTheRootClearsTheChild) {
  TestEffect root_effect(0), child_effect(1000);
  FxInstance* root = efx_spawn_instance(state, &root_effect.effect, 0, at(0, 0, 0), efx_no_parent);
  ASSERT_NE(root, nullptr);
  FxInstance* child = efx_spawn_instance(state, &child_effect.effect, 0, at(0, 0, 0), slot(root));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->parent, slot(root));
  EXPECT_EQ(efx_instance_children(root), 1u);
  // With duration 0 the root has no self reference, so the two are its creator and the child. The
  // child is counted twice over: in the low 16 bits and in the separate children field.
  EXPECT_EQ(efx_instance_count(root), 2u);

  efx_instance_release(root);
  EXPECT_NE(root->definition, nullptr);
  // The stop clears the child's self reference; only its creator holds it.
  shared_spin_lock* lock = reinterpret_cast<shared_spin_lock*>(root);
  // efx_instance_stop expects its caller to hold the exclusive lock, which lies in the instance's
  // first two words, hence the cast.
  lock->lock_exclusive();
  efx_instance_stop(root);
  lock->unlock_exclusive();
  EXPECT_EQ(child->refs, 1u);
  // This is the last reference to the child. Freeing it takes the child's reference off the root,
  // whose creator has already let go, so one release frees both.
  efx_instance_release(child);
  EXPECT_EQ(child->definition, nullptr);
  EXPECT_EQ(root->definition, nullptr);
  EXPECT_EQ(root->refs, 0u);
}

TEST_F(EfxInstances, TheFiveHundredAndThirteenthSpawnGivesNull) {
  TestEffect once(0);
  std::vector<FxInstance*> held;
  for (int i = 0; i < efx_instance_capacity; ++i) {
    FxInstance* instance = efx_spawn_instance(state, &once.effect, 0, at(0, 0, 0), efx_no_parent);
    ASSERT_NE(instance, nullptr) << i;
    held.push_back(instance);
  }
  EXPECT_EQ(efx_spawn_instance(state, &once.effect, 0, at(0, 0, 0), efx_no_parent), nullptr);
  efx_instance_release(held[0]);
  // Releasing alone does not make room for a spawn, since a freed slot stays in the ring until an
  // update pass.
  next_frame(16);  // the update pass collects the dead slot
  EXPECT_NE(efx_spawn_instance(state, &once.effect, 0, at(0, 0, 0), efx_no_parent), nullptr);
}

TEST_F(EfxInstances, SeededEffectsSpawnedAtOneTimeShareTheirRandomOffset) {
  TestEffect seeded(0);
  seeded.elements[0].flags = fx_element_flags::seeded_random;
  FxInstance* a = efx_spawn_instance(state, &seeded.effect, 1234, at(0, 0, 0), efx_no_parent);
  FxInstance* b = efx_spawn_instance(state, &seeded.effect, 1234.9, at(0, 0, 0), efx_no_parent);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Both start times truncate to 1234, so both give the same seed, 266623053. Shifted right by 17
  // that is 2034, and 2034 * 479 >> 15 is 29. The shifted seed is at most 32767, which keeps the
  // result below 479.
  uint32_t seed = 1234u * 214013u + 2531011u;
  EXPECT_EQ(a->random_offset, ((seed >> 17) * 479u) >> 15);
  EXPECT_EQ(b->random_offset, a->random_offset);
}

TEST_F(EfxInstances, TheSpawnTestRefusesAPositionOutsideEveryElementsRange) {
  TestEffect ranged(0);
  ranged.put(0, 0x0C, 10.0f);  // range starts 10 from the camera
  ranged.put(0, 0x10, 5.0f);   // and is 5 long
  // The range covers distances 10 to 15, so 5 is too near, 16 too far and 12 passes.
  EXPECT_EQ(efx_spawn_instance(state, &ranged.effect, 0, at(5, 0, 0), efx_no_parent), nullptr);
  EXPECT_EQ(efx_spawn_instance(state, &ranged.effect, 0, at(16, 0, 0), efx_no_parent), nullptr);
  EXPECT_NE(efx_spawn_instance(state, &ranged.effect, 0, at(12, 0, 0), efx_no_parent), nullptr);
  TestEffect empty(0);
  // With no element in group A or B there is nothing that could pass the spawn test.
  empty.effect.group_a = 0;
  EXPECT_EQ(efx_spawn_instance(state, &empty.effect, 0, at(0, 0, 0), efx_no_parent), nullptr);
}

TEST_F(EfxInstances, TrailElementsGetTrailsListedLastElementFirst) {
  TestEffect trails(0, 0x1234, 2);
  FxInstance* instance = efx_spawn_instance(state, &trails.effect, 0, at(0, 0, 0), efx_no_parent);
  ASSERT_NE(instance, nullptr);
  // Trails are chained by links that efx_trail_at turns into pointers, and efx_no_link ends the
  // chain.
  FxTrail* first = efx_trail_at(state, instance->trail_list);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->element, 2);
  FxTrail* second = efx_trail_at(state, first->next);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->element, 1);
  EXPECT_EQ(second->next, efx_no_link);
  EXPECT_EQ(state->trails_in_use, 2);
}

TEST_F(EfxInstances, RestartMovesTheStartBothWaysAndKeepsTheLatestSimulatedTime) {
  TestEffect lasting(500);
  FxInstance* instance = efx_spawn_instance(state, &lasting.effect, 100, at(0, 0, 0), efx_no_parent);
  ASSERT_NE(instance, nullptr);
  next_frame(300);
  // The start takes the whole milliseconds of the new time, here 800, and last_time rises with it
  // from 300. The restart at 200 moves the start back but leaves last_time at 800, so simulated
  // time never runs backwards. The references stay at 2 both times, as an instance that already
  // holds itself is not counted again.
  efx_instance_restart(instance, 800.5);
  EXPECT_EQ(instance->start_time, 800);
  EXPECT_EQ(instance->last_time, 800);
  EXPECT_EQ(instance->refs, efx_refs_self | 2u);
  efx_instance_restart(instance, 200);
  EXPECT_EQ(instance->start_time, 200);
  EXPECT_EQ(instance->last_time, 800);
  EXPECT_EQ(instance->refs, efx_refs_self | 2u);
  // Without a duration the restart's hold is dropped again.
  TestEffect once(0);
  FxInstance* short_lived = efx_spawn_instance(state, &once.effect, 0, at(0, 0, 0), efx_no_parent);
  efx_instance_restart(short_lived, 50);
  EXPECT_EQ(short_lived->refs, 1u);
}

TEST_F(EfxInstances, AnInstanceBoxedOutsideTheViewWaitsThenCatchesUpInOneUpdate) {
  TestEffect boxed(0);
  boxed.effect.bounds_tag = 0x00584F42u;
  boxed.effect.bounds_flags = 0x1;
  boxed.effect.bounds_radius = 1.0f;
  FxInstance* instance = efx_spawn_instance(state, &boxed.effect, 0, at(0, 0, 0), efx_no_parent);
  ASSERT_NE(instance, nullptr);
  state->current_view.valid = 1;
  state->current_view.plane_count = 6;
  // The planes enclose a box reaching 10 units from the origin on each axis, with positive
  // distances outside. At x = 50 the first plane gives 40, more than the radius of 1, so the
  // instance is culled.
  const float planes[6][4] = {{1, 0, 0, -10}, {-1, 0, 0, -10}, {0, 1, 0, -10},
                              {0, -1, 0, -10}, {0, 0, 1, -10}, {0, 0, -1, -10}};
  std::memcpy(state->current_view.planes, planes, sizeof planes);
  efx_instance_set_target_transform(instance, at(50, 0, 0));
  next_frame(100);
  EXPECT_EQ(instance->culled, 1);
  // A culled update leaves the time, path length and previous transform alone, so the next visible
  // one can cover the whole gap.
  EXPECT_EQ(instance->last_time, 0);
  EXPECT_FLOAT_EQ(instance->distance, 0.0f);
  EXPECT_FLOAT_EQ(instance->previous_transform.m[3][0], 0.0f);
  efx_instance_set_target_transform(instance, at(3, 4, 0));
  next_frame(200);
  EXPECT_EQ(instance->culled, 0);
  EXPECT_EQ(instance->last_time, 200);
  // The path is measured from the last place updated, the origin, to (3, 4, 0), which is 5. The
  // culled stop at x = 50 adds nothing.
  EXPECT_FLOAT_EQ(instance->distance, 5.0f);
  EXPECT_FLOAT_EQ(instance->bounds[0], 3.0f);
}

TEST_F(EfxInstances, AnInstanceIsUpdatedOncePerFrame) {
  TestEffect once(0);
  FxInstance* instance = efx_spawn_instance(state, &once.effect, 0, at(0, 0, 0), efx_no_parent);
  ASSERT_NE(instance, nullptr);
  next_frame(10);
  efx_instance_set_target_transform(instance, at(1, 0, 0));
  state->time_ms = 20;
  efx_update_all();  // the same frame number: not updated again
  EXPECT_EQ(instance->last_time, 10);
  EXPECT_FLOAT_EQ(instance->distance, 0.0f);
}

TEST_F(EfxInstances, SpawningFromAnEntryHoldsItAndStopInstancesOfStopsThem) {
  TestEffect lasting(1000, 0x77777777u);
  FxEffectDirectoryEntry* entry = efx_directory_add(&lasting.effect);
  ASSERT_NE(entry, nullptr);
  const uint32_t uses = entry->use_count;
  FxInstance* instance = efx_spawn(entry, 0, at(0, 0, 0));
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->directory_entry, entry);
  EXPECT_EQ(entry->use_count, uses + 1);
  // The result is the number of instances stopped. Stopping ends the self reference but leaves the
  // creator's, so the entry's use is given back only by the release below.
  EXPECT_EQ(efx_stop_instances_of(&lasting.effect), 1);
  EXPECT_EQ(instance->refs, 1u);  // only the creator now
  efx_instance_release(instance);
  EXPECT_EQ(entry->use_count, uses);
  EXPECT_EQ(instance->directory_entry, nullptr);
  // The definition lives on this test's stack, so it leaves the directory before the test returns.
  efx_directory_remove(&lasting.effect);
}

}  // namespace
