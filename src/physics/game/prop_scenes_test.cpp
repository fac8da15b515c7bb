// Scenes of props on the test city, run through the whole physics frame.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/game/prop_scene_test_support.h"

namespace {

// The crate has come to rest lying on a face: one of its axes is upright.
bool lies_flat(const matrix4x4& m) {
  float upright = 0.0f;
  for (int k = 0; k < 3; ++k) upright = std::max(upright, std::fabs(m.m[k][1]));
  return upright > 0.999f;
}

int32_t bodies_in_use() { return g_phys_body_records.count(); }

// Steps until no crate has a body left (at most `frames`); the frames taken.
int run_until_released(int frames) {
  for (int f = 0; f < frames; ++f) {
    prop_scene::scene::step();
    if (bodies_in_use() == 0) return f + 1;
  }
  return frames;
}

TEST(PropScenes, CratesDroppedOnRoofsAndStreetsComeToRestAndAreReleasedThere) {
  struct mode_case {
    uint32_t mode;
    int32_t records_left;  // 0x2 destroys a record once its last body rests
  };
  for (const mode_case& c : {mode_case{0x3, 0}, mode_case{0x1, 20}}) {
    SCOPED_TRACE(c.mode);
    prop_scene::desc d;
    d.crates = 20;
    d.start_mode = c.mode;
    prop_scene::scene s(d);
    ASSERT_TRUE(s.ok());
    ASSERT_EQ(bodies_in_use(), 20);
    const int frames = run_until_released(600);
    EXPECT_LT(frames, 600) << "still moving: " << bodies_in_use();
    EXPECT_EQ(g_phys_entity_records.count(), c.records_left);
    for (size_t i = 0; i < s.crates.size(); ++i) {
      SCOPED_TRACE(i);
      const actor* crate = s.crates[i];
      EXPECT_FALSE(crate->flags2 & entity_flags2_has_body);
      const vector3d at = s.position(crate);
      const vector3d from(s.crate_poses[i].m[3][0], s.crate_poses[i].m[3][1], s.crate_poses[i].m[3][2]);
      // On the surface it was dropped over (the contact skin keeps it a
      // little above), near where it was dropped.
      EXPECT_GE(at.y, s.crate_ground[i] + prop_scene::crate_half);
      EXPECT_LT(at.y, s.crate_ground[i] + prop_scene::crate_half + 0.07f);
      EXPECT_LT(std::hypot(at.x - from.x, at.z - from.z), 1.0f);
      EXPECT_TRUE(lies_flat(*crate->world_po));
    }
  }
}

}  // namespace
