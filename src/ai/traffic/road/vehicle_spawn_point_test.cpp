#include "ai/traffic/road/vehicle_spawn_point.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ai/traffic/brain/guard_test_support.h"
#include "ai/traffic/road/road_network_test_support.h"
#include "physics/collision/queries/query_test_support.h"

namespace {

// ---- the clearance test over the collision world ----

class CapsuleClear : public query_test::query_fixture {};

TEST_F(CapsuleClear, AnEntityTouchingTheCapsuleBlocksItUnlessExempt) {
  // The actor's capsule stands from its position 2 up, radius 0.5.
  const matrix4x4& m = *ents->capsule_actor->world_po;
  const vector3d at(m.m[3][0], m.m[3][1], m.m[3][2]);
  const spawn_capsule touching{vector3d(at.x - 3, at.y + 1, at.z), vector3d(at.x + 3, at.y + 1, at.z), 1.0f};
  std::vector<entity_base*> blockers;
  EXPECT_FALSE(capsule_is_clear(touching, &blockers));
  EXPECT_EQ(blockers, std::vector<entity_base*>{ents->capsule_actor});
  // Beside it, clear of its 0.5 radius.
  const spawn_capsule beside{vector3d(at.x - 3, at.y + 1, at.z + 1.6f), vector3d(at.x + 3, at.y + 1, at.z + 1.6f),
                             1.0f};
  EXPECT_TRUE(capsule_is_clear(beside, nullptr));
  ents->capsule_actor->flags |= entity_flag_spawn_exempt;
  EXPECT_TRUE(capsule_is_clear(touching, nullptr));
}

TEST_F(CapsuleClear, AConglomerateMemberTakesItsOwnersExemption) {
  const matrix4x4& m = *ents->member_capsule->world_po;
  const vector3d at(m.m[3][0], m.m[3][1], m.m[3][2]);
  const spawn_capsule touching{vector3d(at.x, at.y + 1, at.z - 0.5f), vector3d(at.x, at.y + 1, at.z + 0.5f), 0.7f};
  std::vector<entity_base*> blockers;
  EXPECT_FALSE(capsule_is_clear(touching, &blockers));
  EXPECT_NE(std::find(blockers.begin(), blockers.end(), ents->member_capsule), blockers.end());
  ents->congl->flags |= entity_flag_spawn_exempt;
  blockers.clear();
  capsule_is_clear(touching, &blockers);
  EXPECT_EQ(std::find(blockers.begin(), blockers.end(), ents->member_capsule), blockers.end());
}

// ---- the search along the lanes ----

// The street is the entity grid: a box standing on it blocks the spots
// whose capsule reaches it.
class VehicleSpawnPoint : public road_test::road_network_test {
 protected:
  void SetUp() override {
    road_network_test::SetUp();
    road_test::regions() = {{{-50, -10, -50}, {150, 10, 50}}};
  }
  bool search(matrix4x4& out, const vector3d& p, float spacing = 10.0f) {
    return find_vehicle_spawn_point(out, p, spacing, nullptr, nullptr, nullptr, false, false, false, false);
  }
  // A box across both lanes at x: its 0.5 half length keeps the spots 10
  // away clear of the capsule's reach.
  void block_at(float x) { street.box(vector3d(x, 1.0f, 0.0f), vector3d(0.5f, 1.0f, 1.0f)); }
  // One box over the whole stretch the search can step to.
  void block_all() { street.box(vector3d(50.0f, 1.0f, 0.0f), vector3d(40.0f, 1.0f, 1.0f)); }
  guard_test::obstacles street;
};

TEST_F(VehicleSpawnPoint, BeforeTheLanesAreReadyTheAnswerIsTheIdentityAndTrue) {
  matrix4x4 out;
  out.m[3][0] = 5.0f;
  EXPECT_TRUE(search(out, vector3d(50, 0, 0)));
  matrix4x4 identity;
  identity.set_identity();
  EXPECT_EQ(std::memcmp(&out, &identity, sizeof(out)), 0);
}

TEST_F(VehicleSpawnPoint, AFreeLaneGivesItsClosestPointFacingAlongIt) {
  ASSERT_TRUE(load_and_build(road_test::isolated_segments(1, road_profile_two_way())));
  // The height of the request does not count: 50 finds what 0 finds.
  for (float height : {0.0f, 50.0f}) {
    matrix4x4 out;
    ASSERT_TRUE(search(out, vector3d(50, height, -3)));
    // Direction 1's inner lane, at z -2.5, runs along +x.
    EXPECT_FLOAT_EQ(out.m[3][0], 50.0f);
    EXPECT_FLOAT_EQ(out.m[3][1], -0.2f);
    EXPECT_FLOAT_EQ(out.m[3][2], -2.5f);
    EXPECT_NEAR(out.m[2][0], 1.0f, 1e-6f);
    EXPECT_NEAR(out.m[1][1], 1.0f, 1e-6f);
  }
}

TEST_F(VehicleSpawnPoint, ABlockedSpotFallsBackOneStepBehindFirst) {
  ASSERT_TRUE(load_and_build(road_test::isolated_segments(1, road_profile_two_way())));
  block_at(50.0f);
  matrix4x4 out;
  ASSERT_TRUE(search(out, vector3d(50, 0, -3)));
  EXPECT_FLOAT_EQ(out.m[3][0], 40.0f);
  EXPECT_FLOAT_EQ(out.m[3][2], -2.5f);
  // Along direction 0 (toward -x), behind is +x.
  ASSERT_TRUE(search(out, vector3d(50, 0, 3)));
  EXPECT_FLOAT_EQ(out.m[3][0], 60.0f);
}

// With every spot blocked, the attempts (each the same search, ended early
// by the rejection limit at spacing 2) find nothing and leave the identity.
TEST_F(VehicleSpawnPoint, EveryAttemptBlockedGivesNoSpot) {
  ASSERT_TRUE(load_and_build(road_test::isolated_segments(1, road_profile_two_way())));
  block_all();
  for (float spacing : {10.0f, 2.0f}) {
    SCOPED_TRACE(spacing);
    matrix4x4 out;
    out.m[3][0] = 5.0f;
    EXPECT_FALSE(search(out, vector3d(50, 0, -3), spacing));
    EXPECT_EQ(out.m[3][0], 0.0f);
    EXPECT_EQ(out.m[0][0], 1.0f);
  }
}

TEST_F(VehicleSpawnPoint, ASpacingTooSmallToStepIsRefused) {
  ASSERT_TRUE(load_and_build(road_test::isolated_segments(1, road_profile_two_way())));
  matrix4x4 out;
  EXPECT_FALSE(search(out, vector3d(50, 0, -3), 0.0001f));
  EXPECT_TRUE(capture_.contains("cannot step along a lane")) << capture_.text();
}

TEST_F(VehicleSpawnPoint, NoLaneNoSpot) {
  road_test::regions() = {{{500, -10, 500}, {600, 10, 600}}};
  ASSERT_TRUE(load_and_build(road_test::isolated_segments(1, road_profile_two_way())));
  matrix4x4 out;
  EXPECT_FALSE(search(out, vector3d(550, 0, 550)));
}

}  // namespace
