/*
 * Runs the two web-cast modes against a staged scene and checks how they frame the enemy and when
 * they slow the game. One test lets the hero camera choose the mode through choose_mode and
 * apply_pending_mode; the others activate a mode themselves and call its steps directly, so time
 * passes just as far as the test counts frames. The requested time scales are read back from the
 * shared list g_dilations, whose last entry is the latest request. The phase, side and aim results
 * are read from the modes' public fields.
 */
#include "hero/cameras/modes/chase/webcast_camera_modes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "hero/cameras/modes/chase/camera_modes_test_support.h"

namespace {

// Timings in the tests are counted in these steps: 0.5 s is 15 of them.
constexpr float frame = 1.0f / 30.0f;
constexpr float deg = 0.017453292f;

using camera_modes_test::g_dilations;

// The approach toward an enemy the test names as the hero's attack target.
class approach_toward : public camera_mode_webcast_approach {
 public:
  using camera_mode_webcast_approach::camera_mode_webcast_approach;
  // Replaces the lookup of the hero's target, so a test picks the enemy without putting the hero
  // into a real attack.
  entity_handle hero_attack_target() override { return enemy; }
  entity_handle enemy = 0;
};

class WebcastCameraModes : public camera_modes_test::scene {
 protected:
  // The camera on the level at (0, 0, -6) looking along +z; the hostile 10
  // away from it at the angle (degrees, to the right) off its view axis.
  void enemy_off_axis(float degrees) {
    view_from(vector3d{0.0f, 0.0f, -6.0f}, vector3d{0.0f, 0.0f, 0.0f});
    // The angle is measured at the camera, not at the hero: 0 degrees gives (0, 0, 4), and 30
    // degrees gives about (5, 0, 2.66).
    put(hostile(0), vector3d{10.0f * std::sin(degrees * deg), 0.0f, -6.0f + 10.0f * std::cos(degrees * deg)});
  }
};

TEST_F(WebcastCameraModes, TheHeroCameraChoosesTheApproachWhileItsFlagIsOn) {
  // The first frame starts the chase mode.
  hero_cam->choose_mode();
  hero_cam->apply_pending_mode();
  // A running timer is what makes the camera choose the approach; setting it to 0 further down
  // lets the chase return. choose_mode alone does not switch, so apply_pending_mode follows it
  // each time.
  pi()->attack_timer_b = 0.033f;
  hero_cam->choose_mode();
  hero_cam->apply_pending_mode();
  ASSERT_NE(hero_cam->current_mode, nullptr);
  EXPECT_EQ(hero_cam->current_mode->get_mode_id(), camera_mode_id_webcast_approach);
  EXPECT_FALSE(hero_cam->current_mode->accepts_script_control());
  pi()->attack_timer_b = 0.0f;
  hero_cam->choose_mode();
  hero_cam->apply_pending_mode();
  EXPECT_EQ(hero_cam->current_mode->get_mode_id(), camera_mode_id_chase);
  ASSERT_FALSE(g_dilations.empty());
  EXPECT_FLOAT_EQ(g_dilations.back(), 1.0f) << "leaving puts the game's time back";
}

TEST_F(WebcastCameraModes, TheApproachHoldsItsSlowMotionUntilTheEnemyIsWithinThirtyDegrees) {
  struct row {
    float angle;
    bool held;
  };
  // One degree to either side of the limit: at 29 the slow motion ends by its own time, at 31 it
  // has to be held.
  for (const row& r : {row{29.0f, false}, row{31.0f, true}}) {
    SCOPED_TRACE(r.angle);
    enemy_off_axis(r.angle);
    approach_toward m(hero_cam.get());
    m.enemy = hostile(0)->handle;
    // The list outlives one pass of the loop, and entries of the first row would spoil the
    // emptiness check of the second.
    g_dilations.clear();
    m.activate(nullptr);
    EXPECT_TRUE(g_dilations.empty()) << "the slow motion waits 0.15 s";
    // 0.15 s delay and 0.6 s of slow motion, and one second more.
    for (int i = 0; i < 53; ++i) m.frame_begin(frame);
    ASSERT_FALSE(g_dilations.empty());
    EXPECT_FLOAT_EQ(g_dilations.front(), 0.15f);
    EXPECT_FLOAT_EQ(g_dilations.back(), r.held ? 0.15f : 1.0f);
    if (r.held) {
      // The camera turns to the enemy: the next frame lets the game run.
      vector3d t;
      hostile(0)->get_abs_position(t);
      view_from(vector3d{0.0f, 0.0f, -6.0f}, t);
      m.frame_begin(frame);
      EXPECT_FLOAT_EQ(g_dilations.back(), 1.0f);
      const size_t n = g_dilations.size();
      m.frame_begin(frame);
      EXPECT_EQ(g_dilations.size(), n) << "once over, the slow motion is not started again";
    }
    m.deactivate();
    EXPECT_FLOAT_EQ(g_dilations.back(), 1.0f);
  }
}

TEST_F(WebcastCameraModes, TheApproachPlacesTheEnemyAndTheHeroOnOppositeSidesOfTheScreen) {
  enemy_off_axis(10.0f);  // right of the hero, at the hero's height
  approach_toward m(hero_cam.get());
  m.enemy = hostile(0)->handle;
  // The hero's place for this test, the origin, which the second projection below uses as well.
  combat_target_list::instance().tracked_point = vector3d{0.0f, 0.0f, 0.0f};
  m.activate(nullptr);
  EXPECT_TRUE(m.target_right);
  EXPECT_FALSE(m.target_below) << "level with the hero is not below (strict)";
  // The enemy stands at about (1.74, 0, 3.85), some 4.2 from the hero, so the distance adds no
  // spread.
  EXPECT_FLOAT_EQ(m.spread, 0.0f) << "within 5 of the hero";
  // Looking at the moved point shows the enemy at (340, 220) and the hero at
  // (300, 260): the point on the view axis at the enemy's depth plus the
  // move is where the screen shows that place.
  const vector3d c{0.0f, 0.0f, -6.0f}, z{0.0f, 0.0f, 1.0f};
  vector3d t;
  hostile(0)->get_abs_position(t);
  // Looking at the moved point instead of p shifts the picture by p - moved. The shift is applied
  // at p's own depth, since the same shift nearer to the camera would cover more of the screen.
  const auto shown = [&](const vector3d& p, const vector3d& moved) {
    const float depth = vector3d_dot(vector3d_sub(p, c), z);
    return on_screen(vector3d_add(vector3d_add_scaled(c, z, depth), vector3d_sub(p, moved)));
  };
  const vector3d st = shown(t, m.target_aim_point);
  EXPECT_NEAR(st.x, 340.0f, 0.05f);
  EXPECT_NEAR(st.y, 220.0f, 0.05f);
  const vector3d sh = shown(vector3d{0.0f, 0.0f, 0.0f}, m.hero_aim_point);
  EXPECT_NEAR(sh.x, 300.0f, 0.05f);
  EXPECT_NEAR(sh.y, 260.0f, 0.05f);
}

TEST_F(WebcastCameraModes, WithHeroOnlySetTheApproachSteersLikeTheChase) {
  enemy_off_axis(40.0f);
  approach_toward m(hero_cam.get());
  camera_mode_chase chase(hero_cam.get());
  m.enemy = hostile(0)->handle;
  // Set before activate, because the mode's hero record is expected to hold the flag straight
  // after it.
  pi()->set_cam_use_hero_only(true);
  m.activate(nullptr);
  // A plain chase on the same camera gives the expected values, so the test holds no tuning
  // numbers of its own. With the enemy 40 degrees off the axis, steering toward it would show in
  // the heading.
  chase.activate(nullptr);
  EXPECT_TRUE(m.hero.cam_use_hero_only);
  m.compute_distances();
  chase.compute_distances();
  EXPECT_FLOAT_EQ(m.min_distance.target, chase.min_distance.target);
  EXPECT_FLOAT_EQ(m.fov_scale.target, chase.fov_scale.target);
  m.init_turn_rates();
  EXPECT_FLOAT_EQ(m.turn_angle_a, chase.turn_angle_a);
  const vector3d u{0.0f, 1.0f, 0.0f}, h{0.0f, 0.0f, 1.0f};
  const vector3d a = m.wanted_heading(frame, u, h), b = chase.wanted_heading(frame, u, h);
  EXPECT_NEAR(a.x, b.x, 1e-6f);
  EXPECT_NEAR(a.z, b.z, 1e-6f);
  pi()->set_cam_use_hero_only(false);
}

TEST_F(WebcastCameraModes, TheAttackRunsItsPhasesAndSlowsTheGameOnlyBriefly) {
  view_from(vector3d{0.0f, 0.0f, -6.0f}, vector3d{0.0f, 0.0f, 0.0f});
  pi()->set_webcast_target(hostile(1)->handle);  // (-8, 0, 12): left of the camera
  pi()->set_webcast_blend(true);
  auto* m = mode<camera_mode_webcast_attack>(camera_mode_id_webcast_attack);
  EXPECT_TRUE(m->wants_control(pi(), false));
  m->activate(nullptr);
  EXPECT_EQ(m->phase, 0);
  EXPECT_TRUE(m->target_left);
  ASSERT_FALSE(g_dilations.empty());
  EXPECT_FLOAT_EQ(g_dilations.back(), 0.5f);
  // Ten frames are 0.333 s, just past the 0.3 s of slow motion.
  for (int i = 0; i < 10; ++i) m->frame_begin(frame);
  EXPECT_FLOAT_EQ(g_dilations.back(), 1.0f) << "0.3 s of slow motion";
  EXPECT_EQ(m->phase, 0) << "the strike lasts while the blend is full";
  pi()->set_webcast_blend(false);
  m->frame_begin(frame);
  EXPECT_EQ(m->phase, 1);
  m->frame_begin(frame);
  EXPECT_EQ(m->phase, 2);
  // Fourteen frames are 0.467 s, still inside phase 2; the fifteenth reaches 0.5 s and ends it.
  for (int i = 0; i < 14; ++i) m->frame_begin(frame);
  EXPECT_EQ(m->phase, 2);
  m->frame_begin(frame);
  EXPECT_EQ(m->phase, 3) << "0.5 s in phase 2";
  EXPECT_FALSE(m->wants_control(pi(), true));
  const size_t n = g_dilations.size();
  m->deactivate();
  EXPECT_EQ(g_dilations.size(), n) << "the time was already back at 1";
}

TEST_F(WebcastCameraModes, ALostWebTargetInPhaseTwoEndsTheAttackAndTheSlowMotion) {
  view_from(vector3d{0.0f, 0.0f, -6.0f}, vector3d{0.0f, 0.0f, 0.0f});
  pi()->set_webcast_target(hostile(2)->handle);
  pi()->set_webcast_blend(true);
  auto* m = mode<camera_mode_webcast_attack>(camera_mode_id_webcast_attack);
  m->activate(nullptr);
  EXPECT_FALSE(m->target_left);
  pi()->set_webcast_blend(false);
  m->frame_begin(frame);
  m->frame_begin(frame);
  ASSERT_EQ(m->phase, 2);
  // Two frames are 0.067 s of the 0.3 s, so the early end has a slow motion to undo.
  EXPECT_FLOAT_EQ(m->time_dilation, 0.5f) << "still in the slow motion";
  m->web_target = 0x7FFFFFF0u;  // the entity has gone: its handle no longer resolves
  const vector3d look = m->look_at;
  m->frame_begin(frame);
  EXPECT_EQ(m->phase, 3) << "done on the same step";
  EXPECT_NEAR(m->target_position.z, look.z + 1.0f, 1e-5f) << "a point ahead of the look-at point";
  EXPECT_FALSE(m->wants_control(pi(), true));
  m->deactivate();
  EXPECT_FLOAT_EQ(g_dilations.back(), 1.0f);
  EXPECT_FLOAT_EQ(m->time_dilation, 1.0f);
}

}  // namespace
