#include "ai/locomotion/jump/jump_layer_inode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "interfaces/physical/launch_arcs.h"

namespace {

void expect_near(const vector3d& a, const vector3d& b, float tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Without an actor the layer flies under plain gravity (multiplier 1) and
// no drag.
TEST(JumpLayer, TheLaunchOperationsKeepTheirVelocityAndTheLastWins) {
  jump_layer_inode layer;
  vector3d expected;
  calc_jump_arc(expected, vector3d(1.0f, 0.0f, 0.0f), 2.0f, 6.0f, 1.0f, vector3d(0.0f, -1.0f, 0.0f), 0.0f, 0.0f);
  expect_near(layer.launch_with_arc(vector3d(5.0f, 0.0f, 0.0f), 2.0f, 6.0f, vector3d(0.0f, -1.0f, 0.0f)), expected,
              1e-5f);
  expect_near(layer.get_launch_velocity(), expected, 0.0f);
  // An apex 2 up: sqrt(2 g 2), about 6.26 up.
  EXPECT_NEAR(expected.y, std::sqrt(2.0f * 9.8f * 2.0f), 1e-4f);

  // No direction and no actor: world z.
  calc_jump_arc(expected, vector3d(0.0f, 0.0f, 1.0f), 2.0f, 6.0f, 1.0f, vector3d(0.0f, -1.0f, 0.0f), 0.0f, 0.0f);
  expect_near(layer.launch_with_arc(vector3d(0.0f, 0.0f, 0.0f), 2.0f, 6.0f, vector3d(0.0f, -1.0f, 0.0f)), expected,
              1e-5f);

  // Reaches the target in one second.
  const vector3d& to = layer.launch_from_to(vector3d(0.0f, 0.0f, 0.0f), vector3d(3.0f, 1.0f, -2.0f),
                                            vector3d(0.0f, -1.0f, 0.0f));
  expect_near(to, vector3d(3.0f, 1.0f + 0.5f * 9.8f, -2.0f), 1e-4f);

  expect_near(layer.launch_along(vector3d(0.0f, -1.0f, 0.0f), 7.0f), vector3d(0.0f, -7.0f, 0.0f), 0.0f);
  layer.set_launch_velocity(vector3d(1.0f, 2.0f, 3.0f));
  expect_near(layer.get_launch_velocity(), vector3d(1.0f, 2.0f, 3.0f), 0.0f);
}

TEST(JumpLayer, TheCoreFindsItsLayerByKind) {
  ai_core core;
  EXPECT_EQ(find_jump_layer(&core), nullptr);
  EXPECT_EQ(find_jump_layer(nullptr), nullptr);
  jump_layer_inode* layer = new jump_layer_inode();
  ASSERT_EQ(core.add_inode(layer), layer);
  EXPECT_EQ(find_jump_layer(&core), layer);
  EXPECT_EQ(layer->get_jump_info(), nullptr);
}

TEST(JumpLayer, ALoadedLayerIsOfType4WithItsGotoSettingsReset) {
  jump_layer_inode layer;
  layer.set_goto_speed(7.0f);
  layer.failure_count = 3;
  layer.post_unmash();
  EXPECT_EQ(layer.get_type(), 4);
  EXPECT_EQ(layer.get_goto_speed(), 1.0f) << "the default speed";
  EXPECT_EQ(layer.failure_count, 0);
}

}  // namespace

// The apex launch against the closed form in double precision, and the
// inputs without a real arc: an apex below an end flies over the higher
// end, and a flight of no time (or an apex that is no number) launches
// nothing rather than handing physics an infinite or undefined velocity.
TEST(JumpLayer, TheApexLaunchMatchesTheClosedFormAndNeverYieldsNaN) {
  struct row {
    vector3d start, target;
    float apex;
  };
  const row rows[] = {
      {vector3d(0, 0, 0), vector3d(10, 0, 4), 5.0f},
      {vector3d(1, 2, 3), vector3d(-6, 7, 9), 9.5f},
      {vector3d(0, 3, 0), vector3d(8, 0, 0), 1.0f},  // below the start: over it
  };
  for (const row& r : rows) {
    jump_layer_inode layer;
    const vector3d& v = layer.launch_over_apex(r.start, r.target, r.apex);
    const double g = 9.8;
    const double apex = std::max<double>(r.apex, std::max(r.start.y, r.target.y));
    const double vy = std::sqrt(2.0 * g * (apex - r.start.y));
    const double t = vy / g + std::sqrt(2.0 * (apex - r.target.y) / g);
    EXPECT_NEAR(v.y, vy, 1e-4);
    EXPECT_NEAR(v.x, (r.target.x - r.start.x) / t, 1e-4);
    EXPECT_NEAR(v.z, (r.target.z - r.start.z) / t, 1e-4);
    expect_near(layer.get_launch_velocity(), v, 0.0f);
  }
  const row none[] = {
      {vector3d(0, 2, 0), vector3d(5, 2, 0), 2.0f},          // no rise, no time
      {vector3d(0, 2, 0), vector3d(5, 2, 0), 2.0f + 1e-9f},  // rounds to no time
      {vector3d(0, 2, 0), vector3d(5, 2, 0), NAN},
  };
  for (const row& r : none) {
    jump_layer_inode layer;
    layer.set_launch_velocity(vector3d(1, 1, 1));
    const vector3d& v = layer.launch_over_apex(r.start, r.target, r.apex);
    expect_near(v, vector3d(0, 0, 0), 0.0f);
  }
}

// The layer is never stepped, not even as the actor's active layer, and its
// jump data gets its own post-load step; releasing lets go of it.
TEST(JumpLayer, NoFrameEvenWhenActiveAndTheJumpDataIsSetUpWithTheLayer) {
  ai_core core;
  jump_layer_inode* layer = new jump_layer_inode();
  ASSERT_EQ(core.add_inode(layer), layer);
  core.locomotion_layer = layer;
  EXPECT_FALSE(layer->wants_frame(0));
  EXPECT_FALSE(layer->registers_for_pass(0));
  EXPECT_FALSE(layer->registers_for_pass(1));
  core.locomotion_layer = nullptr;

  jump_layer_inode data;  // any mashable block will do
  layer->set_jump_info(&data);
  layer->post_unmash();
  EXPECT_EQ(data.get_type(), 4) << "the block's own post-load step ran";
  layer->release_members();
  EXPECT_EQ(layer->get_jump_info(), nullptr);
}
