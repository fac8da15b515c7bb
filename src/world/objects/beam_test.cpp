#include "world/objects/beam.h"

#include <gtest/gtest.h>

#include "entity/events/event_registry.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"

namespace {

class Beam : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
  }
  void TearDown() override {
    moved_entity_list_process();
    event_registry_shutdown();
    entity_handle_table_free();
  }
};

TEST_F(Beam, MidpointIsHalfwayAlongTheZAxis) {
  beam b(string_hash("laser"), 0);
  EXPECT_TRUE(b.is_beam());
  b.length = 10.0f;
  EXPECT_FLOAT_EQ(b.get_half_length(), 5.0f);
  // Facing along world x from (1, 2, 3): the z axis row is (1, 0, 0).
  matrix4x4 po;
  matrix4x4_from_vectors(po, vector3d(0, 0, -1), vector3d(0, 1, 0), vector3d(1, 0, 0), vector3d(1, 2, 3));
  b.set_abs_po(po);
  const vector3d mid = b.get_midpoint();
  EXPECT_FLOAT_EQ(mid.x, 6.0f);
  EXPECT_FLOAT_EQ(mid.y, 2.0f);
  EXPECT_FLOAT_EQ(mid.z, 3.0f);
}

TEST_F(Beam, PointToPointOfEqualPointsOnlySetsTheLengthAndAsksForNewChecks) {
  beam b(string_hash("laser"), 0);
  matrix4x4 po;
  matrix4x4_from_vectors(po, vector3d(0, 0, -1), vector3d(0, 1, 0), vector3d(1, 0, 0), vector3d(4, 5, 6));
  b.set_abs_po(po);
  b.beam_flags = 1u | beam::flag_no_clip_at_world;
  b.near_distance = 2.0f;
  b.set_point_to_point(vector3d(1, 1, 1), vector3d(1, 1, 1));
  EXPECT_EQ(b.max_length, 0.0f);
  EXPECT_EQ(b.near_distance, 0.0f);
  EXPECT_EQ(b.beam_flags, beam::flag_no_clip_at_world);
  // Where and how it lay before: no direction to turn onto.
  vector3d at;
  b.get_abs_position(at);
  EXPECT_EQ(at.x, 4.0f);
  EXPECT_EQ(b.world_po->m[2][0], 1.0f);
}

}  // namespace
