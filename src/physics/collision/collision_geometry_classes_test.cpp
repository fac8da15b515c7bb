/*
 * Checks the mesh sphere against a hand-made block, and reads keys through base references so that
 * the virtual override is what answers.
 */
#include "physics/collision/collision_geometry_classes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(CollisionGeometry, MeshSphereFromItsBlockBox) {
  uint8_t block[152] = {};
  const float lo[3] = {-1.0f, 2.0f, 0.0f};
  const float hi[3] = {3.0f, 6.0f, 2.0f};
  // The offsets are plain numbers here, so moving the header's box constants makes this test fail.
  std::memcpy(block + 12, lo, sizeof lo);
  std::memcpy(block + 24, hi, sizeof hi);
  cg_mesh mesh;
  EXPECT_FLOAT_EQ(mesh.get_bounding_radius(), 0.0f);
  mesh.data = block;
  const vector3d c = mesh.get_bounding_centre();
  EXPECT_FLOAT_EQ(c.x, 1.0f);
  EXPECT_FLOAT_EQ(c.y, 4.0f);
  EXPECT_FLOAT_EQ(c.z, 1.0f);
  // The diagonal (4, 4, 2) is 6 long.
  EXPECT_FLOAT_EQ(mesh.get_bounding_radius(), 3.0f);
}

TEST(CollisionGeometry, KeysAndFlag) {
  cg_mesh mesh;
  mesh.data_name = 0x1234;
  mesh.data_type = 74;
  const collision_geometry& g = mesh;
  EXPECT_EQ(g.get_resource_key(), resource_key(0x1234, 74));
  collision_capsule capsule;
  const collision_geometry& c = capsule;
  EXPECT_EQ(c.get_resource_key(), resource_key());
  EXPECT_FALSE(c.get_flag());
  // Any nonzero value reads as marked, not only 1.
  capsule.marked = 2;
  EXPECT_TRUE(c.get_flag());
}

}  // namespace
