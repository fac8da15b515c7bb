/*
 * Checks the wall movement modes against a scene with a real hero camera. Some tests take a mode
 * from the camera's own table and go through its choice of modes; others build one on the stack,
 * activate it and step it by hand. The tests set the hero's state, probe flag and placement, then
 * read the mode's public fields. Expected values follow from the 1/30 s step that each activation
 * runs and from the steps the test adds.
 */
#include "hero/cameras/modes/chase/traversal_camera_modes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "entity/model/entity_math.h"
#include "fixtures/hero_kit/scenes/camera_mode_scenes.h"
#include "hero/cameras/modes/chase/camera_modes_test_support.h"

namespace {

constexpr float frame = 1.0f / 30.0f;
constexpr float deg = 0.017453292f;

// A vertical camera whose chase pitch the test chooses.
class vert_cam_at : public camera_mode_vert_cam {
 public:
  using camera_mode_vert_cam::camera_mode_vert_cam;
  // Gives the blend in wanted_pitch a known base, so the expected pitch can be worked out by hand.
  float get_default_pitch() override { return chase_pitch; }
  float chase_pitch = -0.15707964f;
};

class TraversalCameraModes : public camera_modes_test::scene {
 protected:
  void jump_up_the_wall() {
    pi()->state_id = hero_state_jump;
    pi()->set_vertical_jump_flag(true);
  }
  // The hero planted on a wall whose normal is n (his up axis, the surface
  // normal his interface reports), facing along the wall.
  void plant_on_wall(const vector3d& n) {
    pi()->state_id = hero_state_wall_plant;
    hero->entity->set_abs_po(camera_mode_planted_hero(vector3d{0.0f, 1.0f, 0.0f}, n));
  }
  // Choosing only leaves a mode pending, so it has to be applied before current_id can show it.
  void choose() {
    hero_cam->choose_mode();
    hero_cam->apply_pending_mode();
  }
  int32_t current_id() const { return hero_cam->current_mode->get_mode_id(); }
};

TEST_F(TraversalCameraModes, AVerticalJumpNeedsTheJumpOrAFallOutOfAWallRunAndTheProbeFlag) {
  struct row {
    const char* name;
    int32_t state, before;
    bool flag, vertical;
  };
  // The rows separate the conditions: each accepted state also appears with the flag clear, and
  // the last two have the flag set but the wrong state or the wrong state before it.
  const row rows[] = {
      {"jump with the flag", hero_state_jump, hero_state_standing, true, true},
      {"jump without it", hero_state_jump, hero_state_standing, false, false},
      {"falling after a wall sprint", hero_state_falling, hero_state_wall_sprint, true, true},
      {"falling after a wall grind", hero_state_falling, hero_state_wall_grind, true, true},
      {"falling after a wall sprint, flag clear", hero_state_falling, hero_state_wall_sprint, false, false},
      {"falling after a swing", hero_state_falling, hero_state_swing, true, false},
      {"standing with the flag", hero_state_standing, hero_state_wall_sprint, true, false},
  };
  auto* m = mode<camera_mode_vert_cam>(camera_mode_id_vert_cam);
  ASSERT_NE(m, nullptr);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    pi()->state_id = r.state;
    // The earlier state is read from the hero camera, not from the player interface, so it is set
    // there.
    hero_cam->hero_state_before_change = r.before;
    pi()->set_vertical_jump_flag(r.flag);
    EXPECT_EQ(m->is_vertical_jump(), r.vertical);
    EXPECT_EQ(m->wants_control(pi(), false), r.vertical);
  }
}

TEST_F(TraversalCameraModes, TheVerticalPitchBlendsTowardMinusSixtyAlongTheRamp) {
  jump_up_the_wall();
  vert_cam_at m(hero_cam.get());
  m.activate(nullptr);
  EXPECT_NEAR(m.ramp, 1.5f * frame, 1e-6f) << "activation runs one frame";
  // Nine more steps of 0.05 on top of the activation's one make 0.5.
  for (int i = 0; i < 9; ++i) m.frame_begin(frame);
  EXPECT_NEAR(m.ramp, 0.5f, 1e-5f) << "1.5 per second";
  const vector3d u{0.0f, 1.0f, 0.0f};
  m.chase_pitch = -30.0f * deg;
  // Half of -30 plus half of -60.
  EXPECT_NEAR(m.wanted_pitch(frame, u) / deg, -45.0f, 1e-3f);
  EXPECT_TRUE(m.vertical);
  m.chase_pitch = -70.0f * deg;
  EXPECT_NEAR(m.wanted_pitch(frame, u) / deg, -70.0f, 1e-3f) << "already steeper: the chase's pitch";
  EXPECT_FALSE(m.vertical) << "and the rest of the frame is the chase's";
  // The probe flag is still set, so frame_begin turns the vertical view back on after the steeper
  // pitch had cleared it.
  m.frame_begin(frame);
  EXPECT_TRUE(m.vertical) << "the next frame asks again";
  // Forty steps would add 2.0, so this also checks that the ramp stops at 1.
  for (int i = 0; i < 40; ++i) m.frame_begin(frame);
  EXPECT_FLOAT_EQ(m.ramp, 1.0f);
  m.chase_pitch = -30.0f * deg;
  // At a full ramp the -30 of the chase has no weight left.
  EXPECT_NEAR(m.wanted_pitch(frame, u) / deg, -60.0f, 1e-3f);
  // Once the jump ends the ramp is kept but the view is the chase's.
  pi()->set_vertical_jump_flag(false);
  // One step without the flag is enough to leave the view, while the ramp does not run down.
  m.frame_begin(frame);
  EXPECT_FALSE(m.vertical);
  EXPECT_FLOAT_EQ(m.ramp, 1.0f);
  EXPECT_NEAR(m.wanted_pitch(frame, u) / deg, -30.0f, 1e-3f);
}

TEST_F(TraversalCameraModes, TheVerticalViewTurnsUpBackToTheWorldsAndHoldsItsDistances) {
  jump_up_the_wall();
  // The camera rolled 40 degrees about its view axis.
  const vector3d eye{0.0f, 2.0f, -6.0f};
  const vector3d f = vector3d_unit(vector3d_sub(vector3d{0.0f, 1.0f, 0.0f}, eye));
  const vector3d tilted{std::sin(40.0f * deg), std::cos(40.0f * deg), 0.0f};
  matrix4x4 po;
  po.set_from_facing_up(f, tilted, eye);
  // The camera has to be rolled before activation, which takes start_up and the tilt axis from its
  // transform.
  hero_cam->set_abs_po(po);
  camera_mode_vert_cam m(hero_cam.get());
  m.activate(nullptr);
  EXPECT_NEAR(m.tilt_axis.length(), 1.0f, 1e-5f);
  const float start = vector3d_dot(m.start_up, vector3d{0.0f, 1.0f, 0.0f});
  // Two seconds: the ramp is full after about 0.67 s, and the rest lets the up corrector settle.
  for (int i = 0; i < 60; ++i) m.frame_advance(frame);
  EXPECT_GT(vector3d_dot(vector3d_unit(m.up), vector3d{0.0f, 1.0f, 0.0f}), start) << "up turns toward world up";
  EXPECT_GT(vector3d_dot(vector3d_unit(m.up), vector3d{0.0f, 1.0f, 0.0f}), 0.99f);
  EXPECT_FLOAT_EQ(m.min_distance.target, 6.0f);
  EXPECT_FLOAT_EQ(m.max_distance.target, 8.0f);
  EXPECT_EQ(m.surface_state, chase_surface_normal);
  // An up already along world up has no cross product: the axis is x.
  view_from(vector3d{0.0f, 2.0f, -6.0f}, vector3d{0.0f, 2.0f, 0.0f});
  // The same mode is activated again, so the axis of the rolled view must be replaced and not
  // kept.
  m.activate(nullptr);
  EXPECT_FLOAT_EQ(m.tilt_axis.x, 1.0f);
}

TEST_F(TraversalCameraModes, TheWallPlantOffsetIsHalvedAtHalfTheReleaseAndGoneWhenItEnds) {
  const vector3d camera_x = po_axis(*hero_cam->world_po, 0);
  // The wall's normal points to the camera's left: the hero moves right.
  plant_on_wall(vector3d_scale(camera_x, -1.0f));
  auto* m = mode<camera_mode_wallplant>(camera_mode_id_wallplant);
  EXPECT_TRUE(m->wants_control(pi(), false));
  choose();
  choose();
  ASSERT_EQ(current_id(), camera_mode_id_wallplant);
  EXPECT_NEAR(m->lateral, 1.0f, 1e-5f);
  const vector3d h = combat_target_list::instance().tracked_point;
  // The aim point's distance from the hero along the camera's x as it was at the start of the
  // test; negative means the camera looks to his left.
  auto offset = [&] { return vector3d_dot(vector3d_sub(m->aim_point, h), camera_x); };
  const float held = offset();
  EXPECT_LT(held, -0.1f) << "looking left of the hero shows him right of the centre";
  const float dt = 0.05f;
  m->frame_advance(dt);
  EXPECT_FLOAT_EQ(m->release_time, 0.0f) << "still planted";
  pi()->state_id = hero_state_falling;
  // This step only sets the timer to 0.0001; it adds no time yet.
  m->frame_advance(dt);  // the release starts
  // Three steps of 0.05 bring the timer to 0.1501, hence the tolerance on the time and on the half
  // offset.
  for (int i = 0; i < 3; ++i) m->frame_advance(dt);
  EXPECT_NEAR(m->release_time, 0.15f, 1e-3f);
  EXPECT_NEAR(offset(), 0.5f * held, 0.01f * std::fabs(held)) << "half way back at 0.15 s";
  EXPECT_FALSE(m->done);
  // The hero is already falling here, so the claim rests on the mode being current and not done.
  EXPECT_TRUE(m->wants_control(pi(), true));
  // The timer would reach 0.3001 and is cut to 0.3, which makes the remaining offset exactly zero.
  for (int i = 0; i < 3; ++i) m->frame_advance(dt);
  EXPECT_TRUE(m->done);
  EXPECT_FLOAT_EQ(m->release_time, 0.3f);
  EXPECT_NEAR(offset(), 0.0f, 1e-4f) << "back at the centre";
  EXPECT_FALSE(m->wants_control(pi(), true)) << "done: it lets go";
  choose();
  EXPECT_EQ(current_id(), camera_mode_id_chase);
  pi()->state_id = hero_state_wall_plant;
  // The done flag is still set from the last release; the plant state alone makes the claim.
  EXPECT_TRUE(m->wants_control(pi(), false)) << "a new plant";
}

TEST_F(TraversalCameraModes, AWallFacingTheCameraLeavesTheHeroAtTheCentreAndTheModeKeepsItsOwnUp) {
  view_from(vector3d{0.0f, 1.0f, -6.0f}, vector3d{0.0f, 1.0f, 0.0f});
  // The normal points back at the camera, at right angles to its x axis, and the level view
  // cancels the vertical part, so both offsets are zero.
  plant_on_wall(vector3d{0.0f, 0.0f, -1.0f});
  camera_mode_wallplant m(hero_cam.get());
  m.activate(nullptr);
  EXPECT_NEAR(m.lateral, 0.0f, 1e-5f);
  EXPECT_NEAR(m.vertical, 0.0f, 1e-5f);
  const vector3d h = combat_target_list::instance().tracked_point;
  EXPECT_NEAR(vector3d_distance(m.aim_point, h), 0.0f, 1e-4f);
  const vector3d s = on_screen(m.aim_point);
  EXPECT_NEAR(s.x, 320.0f, 0.05f);
  EXPECT_NEAR(s.y, 240.0f, 0.05f);
  // Set by hand so that the check after the step proves the mode clears it.
  m.wall_lock = true;
  m.frame_advance(frame);
  EXPECT_FALSE(m.wall_lock);
  EXPECT_FLOAT_EQ(m.up_follow_percent, 0.0f);
  EXPECT_FLOAT_EQ(m.min_distance.target, 5.5f);
  EXPECT_FLOAT_EQ(m.max_distance.target, 6.5f);
  EXPECT_GE(m.fov_scale.target, 1.0f);
}

TEST_F(TraversalCameraModes, TheWallPlantWaitsForTheHeroCamerasHoldAndAnOwner) {
  plant_on_wall(vector3d{-1.0f, 0.0f, 0.0f});
  auto* m = mode<camera_mode_wallplant>(camera_mode_id_wallplant);
  // The hero is planted throughout, so the hold alone decides the answer.
  hero_cam->set_hold(false);
  EXPECT_FALSE(m->wants_control(pi(), false));
  hero_cam->set_hold(true);
  EXPECT_TRUE(m->wants_control(pi(), false));
  // A mode without an owner must refuse before it asks for the hold.
  camera_mode_wallplant orphan(nullptr);
  EXPECT_FALSE(orphan.wants_control(pi(), false));
}

TEST_F(TraversalCameraModes, TheCornerTransitionIsNeverChosen) {
  auto* corner = mode<camera_mode_corner_trans>(camera_mode_id_corner_trans);
  ASSERT_NE(corner, nullptr);
  EXPECT_FALSE(corner->accepts_script_control());
  choose();
  // Tries each state number from 0 up to the running grind, both by asking the mode directly and
  // through the camera's own choice.
  for (int32_t state = 0; state <= hero_state_running_grind; ++state) {
    SCOPED_TRACE(state);
    pi()->state_id = state;
    EXPECT_FALSE(corner->wants_control(pi(), false));
    EXPECT_FALSE(corner->wants_control(pi(), true));
    choose();
    EXPECT_NE(current_id(), camera_mode_id_corner_trans);
  }
  // Even made current by hand it gives way on the next choice.
  pi()->state_id = hero_state_standing;
  // A direct switch does not ask wants_control, so it can make the mode current where a choice
  // cannot.
  hero_cam->switch_to_mode(camera_mode_id_corner_trans);
  hero_cam->apply_pending_mode();
  ASSERT_EQ(current_id(), camera_mode_id_corner_trans);
  choose();
  EXPECT_EQ(current_id(), camera_mode_id_chase);
}

}  // namespace
