#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/pathfinding/locate/path_location_inode.h"
#include "ai/ai_entity_filters.h"
#include "anim/als/computed/als_computed_sources.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/queries/box_world_fixture_test_support.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace {

using static_world_test::box_leaf;

uint32_t h(const char* s) { return compute_string_hash(s); }

// A tall block whose face at x = 1 is a wall topped at y = 10, and a floor
// beside it whose top lies `floor_drop` below the actor at (0, 9, 0).
std::vector<static_box_leaf_desc> block_and_floor(float floor_drop) {
  const float floor_top = 9.0f - floor_drop;
  return {box_leaf(vector3d(1, -50, -20), vector3d(11, 10, 20)),
          box_leaf(vector3d(-20, floor_top - 1.0f, -20), vector3d(1, floor_top, 20))};
}

class RecoveryProbes : public static_world_test::box_world_fixture {
 protected:
  RecoveryProbes() : box_world_fixture(60.0f) {}
  void SetUp() override {
    box_world_fixture::SetUp();
    a = std::make_unique<ai_test::ai_actor>("climber");
    a->core->owner = a.get();
    basic = static_cast<ai_basic_inode*>(a->core->add_inode(new ai_basic_inode()));
    a->set_abs_position(vector3d(0, 9, 0));
  }
  void TearDown() override {
    world.reset();
    a.reset();
    box_world_fixture::TearDown();
  }

  std::unique_ptr<ai_test::ai_actor> a;
  ai_basic_inode* basic = nullptr;
};

TEST_F(RecoveryProbes, ARooftopEdgeNeedsNoGroundWithinSix) {
  struct roof_case {
    float floor_drop;
    bool found;
  };
  for (const roof_case c : {roof_case{5.0f, false}, roof_case{7.0f, true}}) {
    SCOPED_TRACE(c.floor_drop);
    load(block_and_floor(c.floor_drop));
    a->core->clear_recovery_probe_cache();
    EXPECT_EQ(a->core->can_recover_to_rooftop(), c.found);
    if (c.found) {
      EXPECT_EQ(a->core->rooftop_recovery[2], 1);
      EXPECT_NEAR(a->core->rooftop_normal.x, -1.0f, 1e-4f);
      // The strict wall-space check moved the point down the face to where
      // its lower probe met the wall (y = 9 - 2 / 1.5), below the edge.
      EXPECT_NEAR(a->core->rooftop_point.x, 1.0f, 1e-3f);
      EXPECT_NEAR(a->core->rooftop_point.y, 9.0f - 2.0f / 1.5f, 1e-3f);
    }
  }
}

TEST_F(RecoveryProbes, AWallNeedsNoGroundWithinFive) {
  struct wall_case {
    float floor_drop;
    bool found;
  };
  for (const wall_case c : {wall_case{4.0f, false}, wall_case{6.0f, true}}) {
    SCOPED_TRACE(c.floor_drop);
    load(block_and_floor(c.floor_drop));
    a->core->clear_recovery_probe_cache();
    EXPECT_EQ(a->core->can_recover_to_wall(), c.found);
    EXPECT_EQ(a->core->params.get_int(h("wall_recovery_active"), -1, nullptr), c.found ? 1 : 0);
    if (c.found) {
      EXPECT_NEAR(a->core->wall_point.x, 1.0f, 1e-4f);
      EXPECT_NEAR(a->core->wall_normal.x, -1.0f, 1e-4f);
      EXPECT_EQ(a->core->wall_recovery[1], 0);
    }
  }
}

// A floor 6 below with no wall near: the nearest surface faces up, which is
// neither a wall nor a rooftop edge.
TEST_F(RecoveryProbes, ASurfaceFacingUpIsNoWall) {
  load({box_leaf(vector3d(-20, 2, -20), vector3d(20, 3, 20))});
  EXPECT_FALSE(a->core->can_recover_to_wall());
  EXPECT_EQ(a->core->wall_recovery[0], 0);
}

TEST_F(RecoveryProbes, AnswersComeFromTheFramesCacheAndTheWallFlagIsClearedAnyway) {
  load(block_and_floor(7.0f));
  EXPECT_TRUE(a->core->can_recover_to_rooftop());
  EXPECT_TRUE(a->core->can_recover_to_wall());
  EXPECT_EQ(a->core->params.get_int(h("wall_recovery_active"), -1, nullptr), 1);
  world.reset();  // nothing left to find: a second ask must not probe
  EXPECT_TRUE(a->core->can_recover_to_rooftop());
  EXPECT_TRUE(a->core->can_recover_to_wall());
  EXPECT_EQ(a->core->params.get_int(h("wall_recovery_active"), -1, nullptr), 0);
  // The next frame probes again.
  a->core->frame_advance(0.03f);
  EXPECT_FALSE(a->core->can_recover_to_rooftop());
  EXPECT_FALSE(a->core->can_recover_to_wall());
}

// While the actor's path-location driver holds its delay, both tests give
// their last answers without probing; once the delay has run out they probe
// again.
TEST_F(RecoveryProbes, ADriversDelayHoldsTheLastAnswers) {
  load(block_and_floor(7.0f));
  EXPECT_TRUE(a->core->can_recover_to_rooftop());
  EXPECT_TRUE(a->core->can_recover_to_wall());
  auto* driver = static_cast<path_location_inode*>(a->core->add_inode(new path_location_inode()));
  ASSERT_EQ(a->core->path_location, driver);
  a->flags2 |= entity_base::flags2_hero;  // the hero's surface check passes at once
  world.reset();             // nothing left to find
  for (const float delay : {0.3f, 0.0f}) {
    SCOPED_TRACE(delay);
    driver->relocate_countdown = delay;
    a->core->clear_recovery_probe_cache();
    EXPECT_EQ(a->core->can_recover_to_rooftop(), delay > 0.0f);
    EXPECT_EQ(a->core->can_recover_to_wall(), delay > 0.0f);
    // Cleared on every call, one answered from the stored result included.
    EXPECT_EQ(a->core->params.get_int(h("wall_recovery_active"), -1, nullptr), 0);
  }
}

// A wall point must stand on the driver's navigation surface: off any
// navmesh an actor the missions do not track is refused, and the failed
// check starts the driver's delay; the hero is taken where the probe hit.
TEST_F(RecoveryProbes, AWallPointMustPassTheDriversSurfaceCheck) {
  load(block_and_floor(6.0f));
  auto* driver = static_cast<path_location_inode*>(a->core->add_inode(new path_location_inode()));
  driver->relocate_countdown = 0.0f;
  EXPECT_FALSE(a->core->can_recover_to_wall());
  EXPECT_EQ(a->core->params.get_int(h("wall_recovery_active"), -1, nullptr), 0);
  EXPECT_FLOAT_EQ(driver->relocate_countdown, 0.5f);
  a->flags2 |= entity_base::flags2_hero;
  driver->relocate_countdown = 0.0f;
  a->core->clear_recovery_probe_cache();
  EXPECT_TRUE(a->core->can_recover_to_wall());
  EXPECT_NEAR(a->core->wall_point.x, 1.0f, 1e-4f);
  EXPECT_NEAR(a->core->wall_normal.x, -1.0f, 1e-4f);
}

TEST_F(RecoveryProbes, WallSpaceStrictWantsATopEdgeAndBothSides) {
  load(block_and_floor(7.0f));
  struct space_case {
    const char* what;
    vector3d point;
    bool strict;
    bool ok;
  };
  const space_case cases[] = {
      {"below the top edge", {1, 9, 0}, true, true},
      {"the wall goes on above", {1, 5, 0}, true, false},
      {"next to the wall's vertical edge", {1, 9, 19.5f}, true, false},
      {"non-strict always succeeds", {1, 5, 0}, false, true},
      {"non-strict at the edge", {1, 9, 19.5f}, false, true},
  };
  for (const space_case& c : cases) {
    SCOPED_TRACE(c.what);
    vector3d point = c.point, normal(-1, 0, 0);
    EXPECT_EQ(a->core->check_wall_space(point, normal, c.strict), c.ok);
    if (c.ok) {
      EXPECT_NEAR(point.x, 1.0f, 1e-4f);
    }
  }
  // Non-strict beside the edge the point moves to where the wall goes on.
  vector3d point(1, 9, 19.5f), normal(-1, 0, 0);
  a->core->check_wall_space(point, normal, false);
  EXPECT_LT(point.z, 19.5f);
}

TEST_F(RecoveryProbes, SuperRecoverClampsAFarPointAndSearchesWhenTooNear) {
  load(block_and_floor(7.0f));
  // Not a slim actor: never.
  EXPECT_FALSE(a->core->can_super_recover());
  ai_set_ai_flag(a.get(), h("is_slim_actor"), true);
  ai_set_ai_flag(a.get(), h("super_recover_to_point_enabled"), true);
  ai_set_ai_flag(a.get(), h("super_recover_to_point_strict"), true);
  basic->set_float_param(h("super_recover_to_point_dist_min"), 1.0f);
  basic->set_float_param(h("super_recover_to_point_dist_max"), 200.0f);
  basic->set_vector3d_param(h("super_recover_target"), vector3d(0, 9, 150));
  ASSERT_TRUE(a->core->can_super_recover());
  EXPECT_EQ(a->core->super_recover_kind, 1);
  EXPECT_NEAR(a->core->super_recover_point.z, 99.9999f, 1e-3f);
  EXPECT_NEAR(a->core->super_recover_point.y, 9.0f, 1e-4f);

  // Nearer than the minimum: the four spheres around the actor choose the
  // nearest contact within the range (the block's far face at x = 11).
  basic->set_vector3d_param(h("super_recover_target"), vector3d(0, 9, 0.5f));
  EXPECT_FALSE(a->core->can_super_recover());
  ai_set_ai_flag(a.get(), h("super_recover_enabled"), true);
  basic->set_float_param(h("super_recover_dist_min"), 1.0f);
  basic->set_float_param(h("super_recover_dist_max"), 50.0f);
  ASSERT_TRUE(a->core->can_super_recover());
  EXPECT_EQ(a->core->super_recover_kind, 0);
  EXPECT_NEAR(a->core->super_recover_point.x, 11.0f, 1e-3f);
  basic->set_float_param(h("super_recover_dist_max"), 10.0f);
  EXPECT_FALSE(a->core->can_super_recover());
}

// The animation rules' three variables reach the probes once installed.
TEST_F(RecoveryProbes, TheAnimationRulesAskTheProbes) {
  load(block_and_floor(7.0f));
  EXPECT_FALSE(als_ai_source().recovery_test(a->core, 2));
  {
    als_ai_source_services probes = als_ai_source();
    probes.recovery_test = ai_recovery_test;
    scoped_install<als_ai_source_services> installed(als_ai_source, probes);
    EXPECT_TRUE(als_ai_source().recovery_test(a->core, 2));
    EXPECT_TRUE(als_ai_source().recovery_test(a->core, 1));
    EXPECT_FALSE(als_ai_source().recovery_test(a->core, 0));  // not a slim actor
    EXPECT_FALSE(als_ai_source().recovery_test(nullptr, 1));
    EXPECT_FALSE(als_ai_source().recovery_test(a->core, 3));
  }
  EXPECT_FALSE(als_ai_source().recovery_test(a->core, 2));
}

}  // namespace
