// The radial move: the arc around the primary target (its angle from the
// distance to travel, its cap, the spiral out of a target too close), the
// progress along it over the movement window, and the facing.
#include "anim/mocomp/combat/combat_radial.h"

#include <cmath>
#include <string>

#include "anim/mocomp/combat/combat_test_support.h"
#include "anim/mocomp/mocomp_math.h"
#include "core/math/geometry/spline.h"

namespace mocomp_test {
namespace {

using als::combat_radial_move_and_face;

constexpr float dt = 1.0f / 30.0f;
constexpr float deg = 0.01745329301f;
constexpr float two_pi = 6.283185482f;

class radial_test : public combat_rig {
 protected:
  combat_radial_move_and_face* start() { return combat_rig::start<combat_radial_move_and_face>(); }
  // The quarter turn: the target 4 ahead, 2 pi to travel around it.
  combat_radial_move_and_face* start_quarter_turn() {
    set_number(als_var::DESIRED_DISTANCE, two_pi);
    set_vector(als_var::COMBAT_PRIMARY_TARGET_DELTA, vector3d(0, 0, 4));
    return start();
  }
  // A point of the arc at a spline parameter.
  static vector3d arc_at(combat_radial_move_and_face* m, float u) {
    vector3d p(0, 0, 0);
    spline_get_point(*m->arc_spline, p, u, 0);
    return p;
  }
};

// The owner at the origin faces +z (x axis +x); the target lies `ahead`
// along +z. With o = -z the offset from the target, a point theta around
// it (toward the owner's +x side) lies at T + r (-z cos theta + x sin theta).
vector3d around(float ahead, float r, float theta_degrees) {
  const float t = theta_degrees * deg;
  return vector3d(r * std::sin(t), 0, ahead - r * std::cos(t));
}

TEST_F(radial_test, TheArcRunsThroughTheOwnerItsMiddleAndItsEnd) {
  struct row {
    const char* name;
    float ahead, distance, closest, max_angle;
    float r, r_mid, theta;
  };
  const row rows[] = {
      // 2 pi along a circle of radius 4: a quarter turn.
      {"a quarter turn", 4, two_pi, 2, 120, 4, 4, 90},
      // 1 away with 2 allowed: out to 2, the middle at 1.5; 180 degrees capped.
      {"spiralling out", 1, two_pi, 2, 120, 2, 1.5f, 120},
      {"200 degrees capped at 120", 4, 200.0f / 360.0f * two_pi * 4, 2, 120, 4, 4, 120},
      {"a raised cap", 4, 200.0f / 360.0f * two_pi * 4, 2, 270, 4, 4, 200},
      {"no distance: straight out", 1, 0, 2, 120, 2, 1.5f, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    params().set_float(h("closest_distance_allowed"), r.closest);
    params().set_float(h("max_rotation_angle"), r.max_angle);
    set_number(als_var::DESIRED_DISTANCE, r.distance);
    set_vector(als_var::COMBAT_PRIMARY_TARGET_DELTA, vector3d(0, 0, r.ahead));
    combat_radial_move_and_face* m = start();
    ASSERT_NE(m->arc_spline, nullptr);
    const std::vector<vector3d>& points = m->arc_spline->control_points;
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(m->arc_spline->mode, spline_mode_catmull_rom);
    expect_near(points[0], vector3d(0, 0, 0));
    expect_near(points[1], around(r.ahead, r.r_mid, r.theta / 2), 1e-4f);
    expect_near(points[2], around(r.ahead, r.r, r.theta), 1e-4f);
    destroy();
  }
}

TEST_F(radial_test, TheOwnerWaitsAtTheStartMovesWithTheWindowAndRestsOnTheEnd) {
  add_signal("MOVE_BEGIN", 0.5f);
  add_signal("MOVE_END", 1.5f);
  combat_radial_move_and_face* m = start_quarter_turn();
  struct row {
    float time;
    float u;  // where on the arc the owner stands after the frame
  };
  // The animation jumping back (0.7 after 1.0) never takes the owner back.
  const row rows[] = {{0.2f, 0}, {1.0f, 0.5f}, {0.7f, 0.5f}, {1.25f, 0.75f}, {1.8f, 1}, {0.1f, 1}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.time);
    frame_at(r.time);
    EXPECT_NEAR(m->arc_progress, r.u, 1e-5f);
    expect_near(position(), arc_at(m, r.u), 1e-4f);
  }
  // The end point, T + 4 x.
  expect_near(position(), vector3d(4, 0, 4), 1e-4f);
}

TEST_F(radial_test, AWindowWithoutLengthIsOverOnceItsTimeIsReached) {
  add_signal("MOVE_BEGIN", 1.0f);
  add_signal("MOVE_END", 1.0f);
  combat_radial_move_and_face* m = start_quarter_turn();
  ASSERT_EQ(m->move_begin, m->move_end);
  frame_at(0.9f);
  EXPECT_EQ(m->arc_progress, 0.0f);
  frame_at(1.0f);
  EXPECT_EQ(m->arc_progress, 1.0f);
  expect_near(position(), vector3d(4, 0, 4), 1e-4f);
}

TEST_F(radial_test, WithoutATargetOffsetOrWithTheTargetOnTheOwnerNoArcIsBuilt) {
  params().set_float(h("closest_distance_allowed"), 0.0f);
  struct row {
    const char* name;
    bool held;
    vector3d delta;
  };
  const row rows[] = {{"no offset", false, {0, 0, 0}}, {"on the owner", true, {0, 0, 0.00005f}}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    clear_variables();
    place(vector3d(0, 0, 0), vector3d(0, 0, 1));
    set_number(als_var::DESIRED_DISTANCE, two_pi);
    if (r.held) set_vector(als_var::COMBAT_PRIMARY_TARGET_DELTA, r.delta);
    combat_radial_move_and_face* m = start();
    frame_at(0.5f);
    EXPECT_EQ(m->arc_spline, nullptr);
    EXPECT_FALSE(m->arc_built);
    EXPECT_TRUE(transform_is_finite());
    expect_near(position(), vector3d(0, 0, 0));
    // The first frame that knows an offset to circle from builds it there.
    set_vector(als_var::COMBAT_PRIMARY_TARGET_DELTA, vector3d(0, 0, 4));
    frame_at(0.6f);
    ASSERT_NE(m->arc_spline, nullptr);
    expect_near(m->arc_spline->control_points[2], around(4, 4, 90), 1e-4f);
    destroy();
  }
}

TEST_F(radial_test, TheOwnerFacesTheTargetInOneFrame) {
  set_vector(als_var::COMBAT_PRIMARY_TARGET_DELTA_NORM, vector3d(-std::sqrt(0.5f), 0, -std::sqrt(0.5f)));
  start();
  frame_at(0.1f);
  expect_near(forward(), vector3d(-std::sqrt(0.5f), 0, -std::sqrt(0.5f)), 2e-3f);
  expect_near(up(), vector3d(0, 1, 0), 1e-5f);
}

TEST_F(radial_test, ANewStartDropsTheArcAndBuildsOneFromWhereTheOwnerStands) {
  add_signal("MOVE_END", 1.5f);
  combat_radial_move_and_face* m = start_quarter_turn();
  frame_at(1.8f);
  expect_near(position(), vector3d(4, 0, 4), 1e-4f);
  base.state_changed = 1;
  m->pre_update(dt);
  base.state_changed = 0;
  ASSERT_NE(m->arc_spline, nullptr);
  expect_near(m->arc_spline->control_points[0], vector3d(4, 0, 4), 1e-4f);
  m->deactivate();
  EXPECT_EQ(m->arc_spline, nullptr);
}

TEST_F(radial_test, AFrameOfNoTimeKeepsTheTransformAndReportsNothing) {
  set_vector(als_var::COMBAT_PRIMARY_TARGET_DELTA_NORM, vector3d(1, 0, 0));
  start_quarter_turn();
  const matrix4x4 before = *owner->world_po;
  frame_at(1.0f, 0.0f);
  EXPECT_TRUE(matrix4x4_equal(*owner->world_po, before));
  EXPECT_FALSE(any_reported());
  frame_at(1.0f, dt);
  EXPECT_TRUE(any_reported());
}

}  // namespace
}  // namespace mocomp_test
