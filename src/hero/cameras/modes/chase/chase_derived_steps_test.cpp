/*
 * Checks the helper steps of the chase-derived modes against worked numbers: signed roots,
 * placement factors, screen framing, flat facing, pitch nudge and turn tables. The fixture sets up
 * one camera at (0, 2, -6) looking along +z, twice over: as a matrix handed to the helpers and as
 * the renderer's global view. The framing test projects results through that view and compares
 * pixels, so matrix and view must describe the same camera. The global view is saved before a test
 * and put back after it.
 */
#include "hero/cameras/modes/chase/chase_derived_steps.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/base/service_table.h"
#include "entity/model/entity_math.h"
#include "hero/cameras/modes/camera_mode_services.h"
#include "render/city/passes/world_view_setup.h"
#include "render/city/view/world_view.h"

namespace {

constexpr float deg = 0.017453292f;

class ChaseDerivedSteps : public testing::Test {
 protected:
  void SetUp() override {
    saved = g_world_view;
    g_world_view.aspect = 0.75f;
    g_world_view.near_plane = 0.3f;
    g_world_view.far_plane = 1000.0f;
    g_world_view.view_override = false;
    hero_world.reset();  // the renderer's own unprojection and view
    look(vector3d{0, 2, -6}, vector3d{0, 2, 0});
  }
  void TearDown() override { g_world_view = saved; }

  // The camera at eye looking at target, as the renderer's view.
  void look(const vector3d& eye, const vector3d& target) {
    camera.set_from_facing_up(vector3d_unit(vector3d_sub(target, eye)), vector3d{0, 1, 0}, eye);
    world_view_setup(eye, target, vector3d{0, 1, 0});
  }
  // Divides by w to get pixels and hands w back as z. The point must not lie in the camera's own
  // plane, where w would be zero.
  static vector3d on_screen(const vector3d& p) {
    const vector4 s = vector4_transform(vector4(p.x, p.y, p.z, 1.0f), g_world_view.world_to_screen);
    return vector3d(s.x / s.w, s.y / s.w, s.w);
  }
  // Where the point shows once the view has moved across to the moved
  // point: the view-axis point at its depth plus the move.
  vector3d shown_after_move(const vector3d& p, const vector3d& moved) const {
    // Depth is measured along the view axis, not as straight distance, so a point off to the side
    // keeps its depth when the view slides across.
    const vector3d c = po_position(camera), z = po_axis(camera, 2);
    const float depth = vector3d_dot(vector3d_sub(p, c), z);
    return on_screen(vector3d_add(vector3d_add_scaled(c, z, depth), vector3d_sub(p, moved)));
  }

  matrix4x4 camera;
  world_view saved;
};

TEST_F(ChaseDerivedSteps, SignedSquareRootKeepsTheSign) {
  EXPECT_FLOAT_EQ(signed_sqrt(0.25f), 0.5f);
  EXPECT_FLOAT_EQ(signed_sqrt(-0.25f), -0.5f);
  EXPECT_FLOAT_EQ(signed_sqrt(0.0f), 0.0f);
}

TEST_F(ChaseDerivedSteps, PlacementFactorsSayWhichWayTheFocusLies) {
  const vector3d hero{0, 1, 0};
  struct row {
    vector3d focus;
    float aim_x, aim_y;
  };
  // The factor is the signed root of the sideways part of the unit offset. For (1, 1, 3) the
  // offset from the hero is (1, 0, 3) with length sqrt(10), so the part is 0.316 and its root
  // 0.562.
  const row rows[] = {
      {{0, 1, 0}, 0.0f, 0.0f},                          // on the hero: 0, never NaN
      {{4, 1, 0}, 1.0f, std::sqrt(0.0f)},               // straight right
      {{1, 1, 3}, std::sqrt(1.0f / std::sqrt(10.0f)), 0.0f},
      {{-1, 1, 3}, -std::sqrt(1.0f / std::sqrt(10.0f)), 0.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.focus.x << " " << r.focus.z);
    const placement_factors f = compute_placement_factors(&r.focus, hero, camera);
    EXPECT_FALSE(std::isnan(f.aim_x));
    EXPECT_NEAR(f.aim_x, r.aim_x, 1e-5f);
    EXPECT_NEAR(f.look_x, -r.aim_x, 1e-5f);
  }
  // Above the camera: the aim point goes up the screen (y runs down).
  const vector3d high{0, 12, 5};
  const placement_factors up = compute_placement_factors(&high, hero, camera);
  EXPECT_LT(up.aim_y, 0.0f);
  EXPECT_NEAR(up.look_y, -up.aim_y, 1e-6f);
  // A null focus is valid input and gives zero factors.
  const placement_factors none = compute_placement_factors(nullptr, hero, camera);
  EXPECT_EQ(none.aim_x, 0.0f);
  EXPECT_EQ(none.look_y, 0.0f);
}

TEST_F(ChaseDerivedSteps, FramingPutsTheFocusAtItsScreenPlaceWithMarginsByDistance) {
  // The first two numbers are where the distance factor starts and the span over which it grows:
  // depth 18.75 gives (18.75 - 12.5) / 12.5 = 0.5. The margins run from 100 to 10 across and from
  // 80 to 10 down, so half way they are 55 and 45.
  const framing_limits chase_combat{12.5f, 12.5f, 100.0f, 10.0f, 80.0f, 10.0f};
  struct row {
    float depth;  // of the focus from the camera, on its axis
    float f, mx, my;
  };
  // Depth 10 lies before the start and depth 40 beyond the end, so these two rows also check that
  // the factor is held to 0 and 1.
  for (const row& r : {row{10.0f, 0.0f, 100.0f, 80.0f}, row{18.75f, 0.5f, 55.0f, 45.0f}, row{40.0f, 1.0f, 10.0f, 10.0f}}) {
    SCOPED_TRACE(r.depth);
    const vector3d p{0, 2, -6 + r.depth};
    // A look point far to the side, so no move is clamped.
    const vector3d l{-60, -40, -6 + r.depth};
    placement_factors factors;
    factors.aim_x = 1.0f;
    factors.aim_y = -1.0f;
    factors.look_x = -1.0f;
    factors.look_y = 1.0f;
    const framing_result out = frame_on_screen(chase_combat, true, p, l, factors, camera);
    EXPECT_NEAR(out.distance_factor, r.f, 1e-5f);
    // The margins count from the screen centre (320, 240). The aim point goes right and up, the
    // look point left and down, as the factors' signs ask.
    const vector3d s = shown_after_move(p, out.aim_point);
    EXPECT_NEAR(s.x, 320.0f + r.mx, 0.05f);
    EXPECT_NEAR(s.y, 240.0f - r.my, 0.05f);
    const vector3d sl = shown_after_move(l, out.look_point);
    EXPECT_NEAR(sl.x, 320.0f - r.mx, 0.05f);
    EXPECT_NEAR(sl.y, 240.0f + r.my, 0.05f);
  }
  // Without a focus the far margins apply.
  const framing_result none = frame_on_screen(chase_combat, false, {0, 2, 4}, {0, 2, 0}, {}, camera);
  EXPECT_FLOAT_EQ(none.distance_factor, 1.0f);
}

TEST_F(ChaseDerivedSteps, FramingMovesTheFocusAtMostHalfItsOffsetFromTheLookPoint) {
  const framing_limits limits{1.0f, 29.0f, 100.0f, 25.0f, 60.0f, 5.0f};
  // Both points share height and depth and differ by 0.2 across the view, so the cap of half the
  // offset is 0.1. The zero aim_y must leave the height alone.
  const vector3d p{0.2f, 2.0f, 4.0f}, l{0.0f, 2.0f, 4.0f};
  placement_factors factors;
  factors.aim_x = 1.0f;
  const framing_result out = frame_on_screen(limits, true, p, l, factors, camera);
  EXPECT_NEAR(std::fabs(out.aim_point.x - p.x), 0.1f, 1e-5f) << "half of 0.2 across the view";
  EXPECT_NEAR(out.aim_point.y, p.y, 1e-6f);
}

TEST_F(ChaseDerivedSteps, FacingTowardAPointIgnoresItsHeightAndFallsBackWhenOnTop) {
  const vector3d up{0, 1, 0}, fallback{1, 0, 0};
  // Dropping the height leaves (3, 4) with length 5, hence 0.6 and 0.8.
  const vector3d f = facing_toward({3, 5, 4}, {0, 0, 0}, up, fallback);
  EXPECT_NEAR(f.x, 0.6f, 1e-5f);
  EXPECT_NEAR(f.y, 0.0f, 1e-6f);
  EXPECT_NEAR(f.z, 0.8f, 1e-5f);
  // The points are 0.00005 apart, too close to give a usable direction, so the fallback must come
  // back unchanged.
  const vector3d same = facing_toward({1, 1, 1}, {1, 1, 1.00005f}, up, fallback);
  EXPECT_EQ(same.x, 1.0f);
}

TEST_F(ChaseDerivedSteps, ThePitchNudgeTurnsOnlyBeyondItsToleranceAndOnlyFarEnough) {
  const vector3d up{0, 1, 0}, forward{0, 0, 1};
  const float base = -9.0f * deg;
  // Short of the minimum: the base.
  EXPECT_FLOAT_EQ(nudged_pitch(base, {0, -1, 4}, up, forward, 5.0f, 2.0f * deg), base);
  // The height counts only beyond 0.25: 10 ahead and 0.25 down is level.
  EXPECT_NEAR(nudged_pitch(0.0f, {0, -0.25f, 10}, up, forward, 5.0f, 2.0f * deg), 0.0f, 1e-6f);
  // 10 ahead, 2.25 down: elevation asin(-2 / sqrt(104)) after the 0.25.
  const float e = std::asin(-2.0f / std::sqrt(104.0f));
  EXPECT_FLOAT_EQ(nudged_pitch(e + 1.0f * deg, {0, -2.25f, 10}, up, forward, 5.0f, 2.0f * deg), e + 1.0f * deg)
      << "within the tolerance";
  // The weight is the cosine between the view and the direction to the point, about 0.98. With e
  // near -11.3 degrees the nudge stops 2 degrees short, at -9.3, and the weight makes that about
  // -9.1.
  const float w = 10.0f / std::sqrt(104.0f);
  EXPECT_NEAR(nudged_pitch(0.0f, {0, -2.25f, 10}, up, forward, 5.0f, 2.0f * deg), w * (e + 2.0f * deg), 1e-5f);
  // Behind the camera the nudge weighs nothing.
  EXPECT_FLOAT_EQ(nudged_pitch(0.0f, {0, -2.25f, -10}, up, forward, 5.0f, 2.0f * deg), 0.0f);
}

TEST_F(ChaseDerivedSteps, TurnTablesAreWrittenInRadiansOverTheChaseTable) {
  camera_mode_chase m(nullptr);
  // Starts away from 1 so that the check below proves the blend is written too.
  m.turn_blend = 0.25f;
  apply_turn_rates(m, {60.0f, 100.0f, 400.0f, 10.0f, 20.0f, 50.0f, 1.0f, 1.0f, 2.0f});
  EXPECT_FLOAT_EQ(m.turn_blend, 1.0f);
  EXPECT_NEAR(m.turn_angle_a, 60.0f * deg, 1e-6f);
  EXPECT_NEAR(m.turn_angle_c, 1.0f * deg, 1e-7f);
  // The angles are converted to radians, but the rates stay as given.
  EXPECT_FLOAT_EQ(m.turn_rate_b2, 50.0f);
  const turn_rate_table level{40.0f, 200.0f, 500.0f, 25.0f, 200.0f, 200.0f, 15.0f, 0.0f, 0.0f};
  // At 79.5 degrees the table is between its level and vertical values: angle_a has risen from 40
  // to 520 and rate_b2 has dropped from 200 to 175. At 76 nothing has changed yet.
  const turn_rate_table half = toward_vertical_view(level, 79.5f * deg);
  EXPECT_NEAR(half.angle_a, 520.0f, 1e-2f);
  EXPECT_NEAR(half.rate_b2, 175.0f, 1e-2f);
  EXPECT_FLOAT_EQ(toward_vertical_view(level, 76.0f * deg).angle_a, 40.0f);
  // Looking straight down counts like looking straight up: the size of the pitch decides, not its
  // sign.
  EXPECT_FLOAT_EQ(toward_vertical_view(level, -90.0f * deg).angle_c, 90.0f);
}

}  // namespace
