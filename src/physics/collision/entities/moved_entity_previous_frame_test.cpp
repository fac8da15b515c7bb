/*
 * Stores records for an actor and for a clone's member, then reads them back through the
 * trajectory support. It covers an entity without geometry, one with its own capsule and one that
 * gets the default capsule, and checks that the two records stay apart.
 */
#include "physics/collision/entities/moved_entity_previous_frame.h"

#include <gtest/gtest.h>

#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate_clone.h"
#include "physics/collision/queries/query_test_support.h"
#include "physics/collision_geometry.h"
#include "physics/sweep/trajectory_support.h"
#include "physics/sweep/trajectory_test_support.h"

namespace {

// The query stand-ins give the dynamic clone whose members keep their
// records in its table.
class previous_frame : public query_test::query_fixture {};

TEST_F(previous_frame, StoresTheCapsuleOrTheDefaultWhereTheEntityKeepsIt) {
  trajectory_test::capsule_actors actors;
  actor* e = actors.add({0, 0, 0});
  // Kept to be put back at the end, since the capsule assigned below is a local that dies before
  // the actors do.
  collision_geometry* own = e->colgeom;
  matrix4x4 m;
  m.set_identity();
  // The x translation marks the record: 4 for the actor, 6 for the clone's member.
  m.m[3][0] = 4.0f;
  e->colgeom = nullptr;
  moved_entity_store_previous_frame(e, m, nullptr);  // no geometry: nothing
  EXPECT_EQ(trajectory_previous_record(e, nullptr), nullptr);

  collision_capsule capsule{nullptr};
  // First end, second end, radius; the values differ from the default capsule, so a fallback would
  // show.
  const float shape[7] = {0, 0.2f, 0, 0, 1.6f, 0, 0.35f};
  capsule.set_shape(shape);
  e->colgeom = &capsule;
  moved_entity_store_previous_frame(e, m, nullptr);
  const actor_collision_placement* kept = trajectory_previous_record(e, nullptr);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->po.m[3][0], 4.0f);
  EXPECT_FLOAT_EQ(kept->end_b.y, 1.6f);
  EXPECT_FLOAT_EQ(kept->radius, 0.35f);

  // A clone member with a hull: the clone's table, the default capsule.
  dynamic_conglomerate_clone* clone = ents->clone;
  entity_base* member = ents->source_hull;
  uint32_t colours[1] = {0xFFFFFFFFu};
  clone->member_colors.count = 1;
  clone->member_colors.data = colours;
  // Slot 0 is where the member's record is found in member_placements at the end.
  member->member_slot = 0;
  m.m[3][0] = 6.0f;
  moved_entity_store_previous_frame(member, m, clone);
  const actor_collision_placement* in_clone = trajectory_previous_record(member, clone);
  ASSERT_NE(in_clone, nullptr);
  EXPECT_EQ(in_clone->po.m[3][0], 6.0f);
  EXPECT_EQ(in_clone->end_a.y, 0.0f);
  EXPECT_EQ(in_clone->end_b.y, 1.0f);
  EXPECT_EQ(in_clone->radius, 1.0f);
  // Read again after the second store, to show that the member's record did not overwrite it.
  EXPECT_EQ(kept->po.m[3][0], 4.0f) << "the actor's own record is its own";

  // The stand-ins are taken apart without their destructors.
  delete clone->member_placements[0];
  delete[] clone->member_placements;
  clone->member_placements = nullptr;
  // The colours are a local array, so the clone must not keep pointing at them.
  clone->member_colors.count = 0;
  clone->member_colors.data = nullptr;
  e->colgeom = own;
}

}  // namespace
