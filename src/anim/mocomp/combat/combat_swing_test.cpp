// The swing attack: the up tilted toward the swing line's anchor, the facing
// turned at a capped rate, the velocity re-aimed along the facing inside the
// rotate window (sliding along a wall just ahead), and the tracking limits.
#include "anim/mocomp/combat/combat_swing.h"

#include <cmath>
#include <string>

#include "anim/mocomp/combat/combat_test_support.h"
#include "anim/mocomp/mocomp_math.h"

namespace mocomp_test {
namespace {

using als::swing_attack_move_and_face;

constexpr float dt = 1.0f / 30.0f;
constexpr float deg = 0.01745329301f;

class swing_test : public combat_rig {
 protected:
  swing_attack_move_and_face* start() { return combat_rig::start<swing_attack_move_and_face>(); }
  // The owner's heading from +z toward -x, in degrees.
  float heading() const { return std::atan2(-forward().x, forward().z) / deg; }
};

TEST_F(swing_test, TheUpFollowsTheLinesAnchorAndKeepsItWhileNoLineIsAttached) {
  interfaces.of(owner).player = true;
  interfaces.of(owner).line_attached = true;
  interfaces.of(owner).line_anchor = vector3d(0, 10, 10);
  start();
  frame_at(0.1f);
  const vector3d toward_anchor(0, std::sqrt(0.5f), std::sqrt(0.5f));
  expect_near(up(), toward_anchor, 2e-3f);
  // The position is the velocity's business.
  expect_near(position(), vector3d(0, 0, 0));
  EXPECT_FALSE(any_reported());
  // The line let go: the last up stays, wherever the anchor was.
  interfaces.of(owner).line_attached = false;
  interfaces.of(owner).line_anchor = vector3d(10, 0, 0);
  frame_at(0.2f);
  expect_near(up(), toward_anchor, 2e-3f);
}

TEST_F(swing_test, AnOwnerWithoutAPlayerInterfaceKeepsItsOwnUp) {
  place(vector3d(0, 0, 0), vector3d(0, 0, 1), vector3d(0, std::cos(20 * deg), -std::sin(20 * deg)));
  const vector3d own_up = up();
  start();
  frame_at(0.1f);
  expect_near(up(), own_up, 1e-4f);
}

TEST_F(swing_test, ACappedTurnReachesATargetNinetyDegreesAwayInEightFrames) {
  // 360 degrees a second at 30 frames a second: 12 degrees a frame, seven
  // whole steps and one of 6.
  params().set_float(h("turn_rate"), 360.0f);
  set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(-1, 0, 0));
  start();
  const float expected[] = {12, 24, 36, 48, 60, 72, 84, 90, 90};
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    frame_at(0.05f * static_cast<float>(i + 1));
    EXPECT_NEAR(heading(), expected[i], 0.05f);
  }
}

TEST_F(swing_test, WithoutATurnRateTheFacingNeverYaws) {
  set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(-1, 0, 0));
  start();
  frame_at(0.1f);
  expect_near(forward(), vector3d(0, 0, 1), 1e-5f);
}

TEST_F(swing_test, TheVelocityIsReAimedAlongTheFacingFromRotateBeginUntilRotateEnd) {
  struct row {
    float time;  // -1: at ROTATE_BEGIN exactly, -2: at ROTATE_END exactly
    bool steers;
  };
  const row rows[] = {{0.1f, false}, {-1, true}, {0.4f, true}, {-2, false}, {0.7f, false}};
  add_signal("ROTATE_BEGIN", 0.2f);
  add_signal("ROTATE_END", 0.6f);
  for (const row& r : rows) {
    SCOPED_TRACE(r.time);
    interfaces.give_physical(owner, vector3d(6, 0, 8));
    swing_attack_move_and_face* m = start();
    if (r.time >= 0)
      frame_at(r.time);
    else
      update_at(m, r.time == -1 ? m->rotate_begin : m->rotate_end);
    expect_near(interfaces.of(owner).velocity, r.steers ? vector3d(0, 0, 10) : vector3d(6, 0, 8), 1e-4f);
    destroy();
  }
  params().set_int(h("turn_vel_with_facing"), 0);
  interfaces.give_physical(owner, vector3d(6, 0, 8));
  start();
  frame_at(0.4f);
  // Not with turn_vel_with_facing 0.
  expect_near(interfaces.of(owner).velocity, vector3d(6, 0, 8), 1e-4f);
}

TEST_F(swing_test, AWallTwoAheadTurnsTheVelocityAlongItAndOneThreeAheadIsIgnored) {
  struct row {
    float distance;
    vector3d velocity;
  };
  // The wall's normal leans 0.6 toward -x: sliding along it at the same
  // speed goes (-0.8, 0, 0.6).
  const row rows[] = {{2.0f, {-8, 0, 6}}, {3.0f, {0, 0, 10}}};
  const vector3d normal(-0.6f, 0, -0.8f);
  for (const row& r : rows) {
    SCOPED_TRACE(r.distance);
    wall_world walls({{normal, vector3d_dot(normal, vector3d(0, 0, r.distance))}});
    interfaces.give_physical(owner, vector3d(10, 0, 0));
    start();
    frame_at(0.1f);
    expect_near(interfaces.of(owner).velocity, r.velocity, 1e-4f);
    EXPECT_EQ(walls.checks, 1);
    destroy();
  }
}

TEST_F(swing_test, ATargetTooNearOrOutsideTheConeFreezesTheForwardTarget) {
  struct row {
    const char* name;
    vector3d destination;
    float angle_max;
    bool locks;
  };
  const row rows[] = {
      {"behind, with a 60 degree cone", {0, 0, -10}, 60, true},
      {"nearer than tracking_dist_min", {0, 0, 1.5f}, 180, true},
      {"45 degrees off, inside the cone", {-10, 0, 10}, 60, false},
  };
  params().set_float(h("turn_rate"), 720.0f);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    params().set_float(h("tracking_angle_max"), r.angle_max);
    set_vector(als_var::DESIRED_DESTINATION, r.destination);
    swing_attack_move_and_face* m = start();
    EXPECT_EQ(m->tracking_locked, r.locks);
    expect_near(m->forward_target, r.locks ? vector3d(0, 0, 1) : vector3d(-std::sqrt(0.5f), 0, std::sqrt(0.5f)),
                1e-4f);
    destroy();
  }
}

TEST_F(swing_test, AFrameOfNoTimeTurnsNothingAndStaysFinite) {
  params().set_float(h("turn_rate"), 360.0f);
  set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(-1, 0, 0));
  interfaces.give_physical(owner, vector3d(0, 0, 10));
  start();
  const matrix4x4 before = *owner->world_po;
  frame_at(0.1f, 0.0f);
  EXPECT_TRUE(transform_is_finite());
  EXPECT_TRUE(matrix4x4_equal(*owner->world_po, before));
  EXPECT_FALSE(any_reported());
  frame_at(0.1f, dt);
  EXPECT_NEAR(heading(), 12.0f, 0.05f);
}

}  // namespace
}  // namespace mocomp_test
