/*
 * Drives an entity's suspension request and checks what the suspended set, the two limbo events
 * and the entity's flag show afterwards. The fixture installs the set's answers in the
 * scene_entity_world table, which is how a call such as set_request_suspended reaches the set. The
 * last test swaps one entry of that table to leave a stale handle behind, then has the wake check
 * drop it.
 */
#include "world/streaming/stream_suspension.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "entity/events/event_callback.h"
#include "entity/events/event_registry.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/model/entity_names.h"
#include "entity/model/services/entity_world_services.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "world/streaming/regions/region.h"
#include "entity/scene_entity_container.h"

namespace {

// Without a region table only a suspension request puts an entity in limbo.
class StreamSuspension : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
    // Starts from a copy of the current table, so entries the set does not fill keep their values;
    // the additions take effect only at install.
    scene_entity_world_services answers = scene_entity_world();
    stream_suspension_answers(answers);
    scene_entity_world.install(answers);
  }
  void TearDown() override {
    // The set and the moved list are emptied while the services and the handle table still stand;
    // the handle table goes last.
    stream_suspension_reset();
    moved_entity_list_process();
    event_registry_shutdown();
    entity_world.reset();
    entity_regions.reset();
    scene_entity_world.reset();
    entity_handle_table_free();
  }
};

TEST_F(StreamSuspension, LeavingLimboTakesTheHandleOutAndRaisesOutLimbo) {
  entity e;
  uint32_t in_limbo = 0, out_limbo = 0;
  // The counter's address travels as a 32-bit argument, so the test relies on pointers that fit in
  // 32 bits.
  add_event_callback(event_id::IN_LIMBO, e.handle, event_count_callback, reinterpret_cast<uint32_t>(&in_limbo), false);
  add_event_callback(event_id::OUT_LIMBO, e.handle, event_count_callback, reinterpret_cast<uint32_t>(&out_limbo),
                     false);
  e.set_request_suspended(true);
  EXPECT_TRUE(stream_suspension_contains(&e));
  EXPECT_EQ(in_limbo, 1u);
  EXPECT_EQ(out_limbo, 0u);
  e.set_request_suspended(false);
  EXPECT_FALSE(stream_suspension_contains(&e));
  EXPECT_EQ(stream_suspension_count(), 0u);
  EXPECT_EQ(out_limbo, 1u);
  EXPECT_EQ(e.flags & entity_base::flag_in_limbo, 0u);
}

TEST_F(StreamSuspension, AnEntityThatGoesWhileInLimboLeavesTheSet) {
  auto e = std::make_unique<entity>();
  e->set_request_suspended(true);
  ASSERT_EQ(stream_suspension_count(), 1u);
  e.reset();
  EXPECT_EQ(stream_suspension_count(), 0u);
}

// A handle left behind (its entity's slot freed without the hooks) is
// dropped by the recheck, which marks only the entities it still finds
// (the marking of entities inside the box is the district walk tests').
TEST_F(StreamSuspension, TheRecheckDropsHandlesThatNoLongerResolve) {
  entity kept;
  kept.set_request_suspended(true);
  auto gone = std::make_unique<entity>();
  gone->set_request_suspended(true);
  const uint32_t stale = gone->handle;
  gone->flags &= ~entity_base::flag_in_limbo;  // as if torn down behind the set's back
  scene_entity_world_services s = scene_entity_world();
  auto remove = s.limbo_remove;
  // With the flag cleared and this entry doing nothing, destroying the entity leaves its handle in
  // the set. The saved entry is put back right after, so that later removals work again.
  s.limbo_remove = [](entity_base*) {};
  scene_entity_world.install(s);
  gone.reset();
  s.limbo_remove = remove;
  scene_entity_world.install(s);
  ASSERT_EQ(stream_suspension_count(), 2u);
  // Empties the moved list first, so that the handles read from it below were put there by the
  // wake check.
  moved_entity_list_process();
  region r(mString("d"));
  aabb_large_leaf_init(r.box, 0, 0, nullptr, vector3d(0, 0, 0), vector3d(5, 5, 5));
  stream_suspension_wake_check(&r);
  EXPECT_EQ(stream_suspension_count(), 1u);
  EXPECT_TRUE(stream_suspension_contains(&kept));
  std::vector<uint32_t> moved(moved_entity_list, moved_entity_list + moved_entity_list_count());
  EXPECT_EQ(std::find(moved.begin(), moved.end(), stale), moved.end());
  stream_suspension_wake_check(nullptr);  // no region: nothing
  EXPECT_EQ(stream_suspension_count(), 1u);
}

}  // namespace
