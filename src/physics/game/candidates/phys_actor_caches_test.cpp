#include "physics/game/candidates/phys_actor_caches.h"

#include <gtest/gtest.h>

#include "entity/actor/actor_test_support.h"
#include "core/memory/heap.h"
#include "physics/collision/queries/query_test_support.h"
#include "physics/engine/phys_test_world.h"

namespace {

class ActorCaches : public query_test::query_fixture {
 protected:
  void SetUp() override {
    query_fixture::SetUp();
    phys_actor_caches_reset();
  }
  void TearDown() override {
    phys_actor_caches_reset();
    // The stand-ins are dropped without their destructors; the extension
    // the moves gave the capsule actor is the one thing a test gave it.
    actor_test::free_heap_extension(ents->capsule_actor);
    query_fixture::TearDown();
  }
  phys_test::scoped_world world{phys_test::small_info(16)};
};

TEST_F(ActorCaches, AStillActorUsesTheWorldBodyAndAMovingOneItsOwnUserBody) {
  actor* a = ents->capsule_actor;
  EXPECT_EQ(moving_actor_body(a), phys_world_body());
  a->apply_relative_translation(vector3d(0.009f, 0, 0), 1.0f / 30);  // |motion|^2 below 0.0001
  EXPECT_EQ(moving_actor_body(a), phys_world_body());
  a->apply_relative_translation(vector3d(0.002f, 0, 0), 1.0f / 30);  // 0.011 in all
  rigid_body* b = moving_actor_body(a);
  ASSERT_NE(b, phys_world_body());
  EXPECT_TRUE(b->flags & rigid_body_user);
  EXPECT_EQ(moving_actor_body(a), b);  // found again
  EXPECT_EQ(moving_actor_body_count(), 1);
  EXPECT_EQ(moving_actor_body(ents->congl), phys_world_body());  // not an actor
}

TEST_F(ActorCaches, TheSweepsDropWhatAFrameDidNotUse) {
  actor* a = ents->capsule_actor;
  a->apply_relative_translation(vector3d(1, 0, 0), 1.0f / 30);
  ASSERT_NE(moving_actor_body(a), phys_world_body());
  const uint32_t base = key_base_get(ents->mesh_actor);
  key_base_get(ents->hull_actor);
  ASSERT_NE(follower_get_or_create(a, true), nullptr);
  EXPECT_EQ(follower_get_or_create(ents->hull_actor, true), nullptr);  // not a capsule

  // The first sweep of each clears the marks, the second drops the records.
  moving_actor_body_sweep();
  key_base_sweep();
  follower_prune(1.0f / 30);
  EXPECT_EQ(moving_actor_body_count(), 1);
  EXPECT_EQ(key_base_count(), 2);
  EXPECT_EQ(follower_count(), 1);
  EXPECT_EQ(key_base_get(ents->mesh_actor), base);  // used again in the next frame
  moving_actor_body_sweep();
  key_base_sweep();
  follower_prune(1.0f / 30);
  EXPECT_EQ(moving_actor_body_count(), 0);
  EXPECT_EQ(key_base_count(), 1);
  EXPECT_EQ(follower_count(), 0);
  EXPECT_EQ(follower_of(a), nullptr);
  EXPECT_EQ(world.world->bodies.count, 0);  // the follower's body went with it
}

TEST_F(ActorCaches, KeyBasesAreDistinctRangesAndRunOutAfter512) {
  std::vector<uint32_t> owners(key_base_capacity + 1);
  std::vector<bool> seen(key_base_capacity);
  for (int32_t i = 0; i < key_base_capacity; ++i) {
    const uint32_t base = key_base_get(reinterpret_cast<entity_base*>(&owners[i]));
    ASSERT_EQ(base % key_base_span, 0u);
    ASSERT_LT(base / key_base_span, uint32_t(key_base_capacity));
    EXPECT_FALSE(seen[base / key_base_span]);
    seen[base / key_base_span] = true;
  }
  EXPECT_EQ(key_base_get(reinterpret_cast<entity_base*>(&owners.back())), key_base_none);
}

TEST_F(ActorCaches, AFollowerDragsItsBodyAfterTheActor) {
  actor* a = ents->capsule_actor;
  kinematic_follower* f = follower_get_or_create(a, true);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->body, nullptr);
  EXPECT_EQ(f->body->gravity_scale, 0.0f);
  a->world_po->m[3][0] += 0.5f;
  follower_frame_update(0.5f);
  EXPECT_FLOAT_EQ(f->body->velocity.x, 1.0f);  // 0.5 in 0.5 s
  EXPECT_EQ(f->body->velocity.y, 0.0f);
}

// The follower moves the actor to its body, and what is attached to him
// comes along.
TEST_F(ActorCaches, AFollowersMoveCarriesTheActorsAttachedChildren) {
  actor* a = ents->capsule_actor;
  ASSERT_TRUE(a->flags & entity_base::flag_collisions);
  kinematic_follower* f = follower_get_or_create(a, true);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->body, nullptr);
  entity child(string_hash("rider"), 0);
  child.set_parent_rel(a);
  const float actor_x = a->world_po->m[3][0];
  const float child_x = child.world_po->m[3][0];
  f->body->pose.m[3][0] = actor_x + 2.0f;
  kinematic_follower_apply(f, 1.0f / 30);
  EXPECT_FLOAT_EQ(a->world_po->m[3][0], actor_x + 2.0f);
  EXPECT_FLOAT_EQ(child.world_po->m[3][0], child_x + 2.0f);
  child.unlink_from_parent();
}

}  // namespace
