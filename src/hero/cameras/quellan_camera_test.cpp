/*
 * Drives the hero camera through the rig and checks what comes out: a test changes the goals, the
 * stick, the hero or the world services, runs frames, then reads the eye, the axes and the
 * camera's state. Most tests put goal_mode in the chase slot, so the goals are known numbers and
 * the resulting eye can be worked out by hand; QuellanCameraChase keeps the rig's own chase mode
 * instead. The combat target list is one instance shared by the tests, so the fixtures clear it
 * before building the rig and after dropping it. Edits to the rig's services are followed by
 * reinstall() before the frame or apply_view() call that should see them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/render_data/camera_kit.h"
#include "fixtures/hero_kit/scenes/hero_camera_rig.h"
#include "hero/cameras/scripted/animated_camera.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/camera_fov.h"
#include "hero/cameras/modes/camera_mode.h"
#include "hero/cameras/modes/camera_mode_services.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "hero/player_interface/controls/game_control.h"
#include "interfaces/effects/ise_listener.h"
#include "render/city/entity_sphere_region_job_type.h"
#include "physics/collision/static_world/region_lists.h"

namespace {

// A mode in the chase slot whose goals the test sets and whose stick and
// view calls it records.
class goal_mode : public camera_mode {
 public:
  explicit goal_mode(quellan_camera* owner) : camera_mode(owner) {}
  int32_t get_mode_id() const override { return camera_mode_id_chase; }
  bool is_chase_mode() const override { return true; }
  bool accepts_script_control() override { return true; }
  bool uses_collision() override { return false; }
  // Drops the first argument and records the second. Gain, dead zone and inversion have been
  // applied by the time the call arrives, so the stick test compares the recorded amount directly.
  void manual_yaw(float, float amount) override { yaws.push_back(amount); }
  void manual_pitch_input(float, float amount) override { pitches.push_back(amount); }
  void reset_view() override { ++view_resets; }
  vector3d get_camera_position() override { return position; }
  vector3d get_look_at() override { return look_at; }
  vector3d get_up_vector() override { return up; }
  float get_fov_scale() override { return fov; }
  float get_hero_alpha() override { return alpha; }
  bool keeps_wall_up() override { return keep_wall_up; }
  // Snapping correctors land the goals as given; otherwise a slow follow.
  void configure_correctors(vector_corrector_axis* l, vector_corrector_axis* p) override {
    if (snap) {
      // With snap on, a moved goal is reached one frame later even without raise_dirty(); the
      // level tests rely on this when they compare the eye with the goal.
      l->reset(true);
      p->reset(true);
      return;
    }
    // Slow enough that one 1/30 s frame covers just part of a three unit step, which is how the
    // dirty frame test tells following from snapping.
    l->set_axis_rates(1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    p->set_axis_rates(1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f);
  }

  vector3d position{0.0f, 2.0f, -6.0f};
  vector3d look_at{0.0f, 1.0f, 0.0f};
  vector3d up{0.0f, 1.0f, 0.0f};
  // Zero lies below the threshold at which the camera takes a mode's field of view, so by default
  // this mode leaves the camera's scale alone.
  float fov = 0.0f;
  // Fully opaque, so the hero is not faded unless a test lowers it.
  float alpha = 1.0f;
  bool keep_wall_up = true;
  bool snap = true;
  std::vector<float> yaws, pitches;
  int view_resets = 0;
};

// Reads row 3 of the world matrix, the translation. Row 1 is the up axis and row 2 the facing,
// which the tests below read directly.
vector3d eye_of(const camera* c) { return vector3d(c->world_po->m[3][0], c->world_po->m[3][1], c->world_po->m[3][2]); }
vector3d up_of(const camera* c) { return vector3d(c->world_po->m[1][0], c->world_po->m[1][1], c->world_po->m[1][2]); }

// Builds a transform with no rotation, for source cameras where just the position matters.
matrix4x4 placed_at(const vector3d& p) {
  matrix4x4 m;
  m.set_identity();
  m.m[3][0] = p.x, m.m[3][1] = p.y, m.m[3][2] = p.z;
  return m;
}

// A camera that answers a chosen field of view, animated or not.
class fov_camera : public camera {
 public:
  // Has no parent and gets its place from set_rel_po(). The animated flag selects the blend length
  // in apply_view(), and fov is in degrees against a base of 69.
  fov_camera(bool animated, float fov) : camera(string_hash("FOV_CAM"), nullptr), animated(animated), fov(fov) {}
  bool is_animated_camera() const override { return animated; }
  float get_fov() override { return fov; }
  bool animated;
  float fov;
};

class QuellanCamera : public entity_test::world_fixture {
 protected:
  // The base world must stand before the rig is built in it. The mode is both installed in its
  // slot and made pending, because the first frame starts whatever is pending; current_mode stays
  // null until then.
  void SetUp() override {
    world_fixture::SetUp();
    combat_target_list::instance().clear();
    rig = std::make_unique<hero_camera_rig>(false);
    mode = new goal_mode(rig->camera);
    rig->camera->install_mode(mode);
    rig->camera->pending_mode = mode;
  }
  // Runs in the reverse order of SetUp: the rig goes while the world still exists, and the list is
  // cleared after the camera that registered itself there.
  void TearDown() override {
    rig.reset();
    combat_target_list::instance().clear();
    world_fixture::TearDown();
  }
  quellan_camera& cam() { return *rig->camera; }
  // The default step is 1/30 s, inside the range the camera accepts, so n frames advance its
  // timers by n/30 s.
  void frames(int n, float dt = 1.0f / 30.0f) {
    for (int i = 0; i < n; ++i) rig->frame(dt);
  }

  std::unique_ptr<hero_camera_rig> rig;
  goal_mode* mode = nullptr;
};

// The hold timer starts at 0.5 and loses the clamped time, not the raw one: a 0.5 s frame counts
// as 0.2 and leaves 0.3. NaN takes the lower bound.
TEST_F(QuellanCamera, TheFrameTimeIsHeldBetweenAHundredthAndAFifthOfASecond) {
  const struct {
    float dt, used;
  } rows[] = {{0.5f, 0.2f}, {0.001f, 0.01f}, {0.05f, 0.05f}, {0.0f, 0.01f}, {NAN, 0.01f}};
  for (const auto& r : rows) {
    // Restarts the hold for this row; otherwise the timer would carry the time taken off by the
    // rows before.
    cam().set_hold(false);
    rig->frame(r.dt);
    EXPECT_FLOAT_EQ(cam().frame_dt, r.used) << r.dt;
    EXPECT_FLOAT_EQ(cam().hold_timer, 0.5f - r.used) << "the jump hold counts the clamped time";
  }
}

TEST_F(QuellanCamera, TheModeWordsAreSetAsAPairTheSecondFromTheDefaultWhenLeftOut) {
  cam().set_mode_values(7, 9);
  EXPECT_EQ(cam().mode_value, 7u);
  EXPECT_EQ(cam().mode_value2, 9u);
  // The default is static and outlives this camera, so it is saved here and put back at the end
  // for the tests that follow.
  const uint32_t saved = quellan_camera::default_mode_value;
  quellan_camera::default_mode_value = 5;
  cam().set_mode_values(3);
  EXPECT_EQ(cam().mode_value, 3u);
  EXPECT_EQ(cam().mode_value2, 5u) << "the default, not the word left from before";
  quellan_camera::default_mode_value = saved;
}

TEST_F(QuellanCamera, NothingButTheTimersRunWhileTheWorldIsStopped) {
  rig->services().world_running = [] { return false; };
  rig->reinstall();
  rig->frame(0.1f);
  EXPECT_EQ(cam().current_mode, nullptr);
  // The timer has not been started, so it counts from 0 down past zero; one frame of 0.1 s gives
  // -0.1. The null mode above shows that the frame stopped before starting the pending one.
  EXPECT_FLOAT_EQ(cam().hold_timer, -0.1f);
}

TEST_F(QuellanCamera, TheFirstFrameStartsTheChaseSlotAndPlacesTheCameraBehindTheHero) {
  rig->place_hero(vector3d(4.0f, 0.0f, 2.0f), vector3d(1.0f, 0.0f, 0.0f));
  rig->frame(1.0f / 30.0f);
  EXPECT_EQ(cam().current_mode, mode);
  // Starting a mode resets its view once. Tests that count resets therefore run a frame first and
  // zero the counter.
  EXPECT_EQ(mode->view_resets, 1);
  EXPECT_EQ(combat_target_list::instance().hero_camera, &cam());
  // The mode's goal, then, since the correctors snap on the first frame.
  const vector3d eye = eye_of(&cam());
  EXPECT_NEAR(eye.x, mode->position.x, 1e-5f);
  EXPECT_NEAR(eye.y, mode->position.y, 1e-5f);
  EXPECT_NEAR(eye.z, mode->position.z, 1e-5f);
}

TEST_F(QuellanCamera, TheStickTurnsIntoYawAndPitchWithDeadZonesAndGains) {
  const struct {
    float x, y;
    bool invert_x, invert_y;
    float yaw, pitch;
  } rows[] = {
      {0.09f, 0.0f, false, false, 0.0f, 0.0f},          // inside the yaw dead zone
      {1.0f, 0.0f, false, false, -4.5f, 0.0f},          // full right: -4.5
      {1.0f, 0.0f, true, false, 4.5f, 0.0f},            // inverted
      {-0.5f, 0.0f, false, false, 4.5f * 0.25f, 0.0f},  // squared
      {0.0f, 0.14f, false, false, 0.0f, 0.0f},          // inside the pitch dead zone
      {0.0f, 1.0f, false, false, 0.0f, -2.0f},
      {0.0f, -0.5f, false, true, 0.0f, -2.0f * 0.125f},  // cubed, inverted
      {2.0f, 0.0f, false, false, -4.5f, 0.0f},           // past full is full
  };
  // Gets the mode started, so the rows measure stick calls on a mode that is already running.
  rig->frame(1.0f / 30.0f);
  for (const auto& r : rows) {
    // Static because the lambda below captures nothing: it can reach the flags only through static
    // storage, and it reads the values set for the current row.
    static bool invert[2];
    invert[0] = r.invert_x, invert[1] = r.invert_y;
    rig->services().camera_invert = [](bool* x, bool* y) { *x = invert[0], *y = invert[1]; };
    rig->reinstall();
    mode->yaws.clear();
    mode->pitches.clear();
    rig->set_camera_stick(r.x, r.y);
    rig->frame(1.0f / 30.0f);
    // One call arrives even inside a dead zone, carrying 0. Just a fully centred stick sends none,
    // as checked after the loop.
    ASSERT_EQ(mode->yaws.size(), 1u) << r.x << " " << r.y;
    EXPECT_FLOAT_EQ(mode->yaws[0], r.yaw) << r.x;
    EXPECT_FLOAT_EQ(mode->pitches[0], r.pitch) << r.y;
  }
  rig->set_camera_stick(0.0f, 0.0f);
  mode->yaws.clear();
  rig->frame(1.0f / 30.0f);
  EXPECT_TRUE(mode->yaws.empty()) << "a centred stick sends nothing";
  EXPECT_FALSE(cam().stick_active);
}

TEST_F(QuellanCamera, AutocorrectAndTheRecenterButtonResetTheView) {
  rig->frame(1.0f / 30.0f);
  // Drops the reset counted when the mode started, so the figures below come from autocorrect and
  // the button.
  mode->view_resets = 0;
  cam().set_autocorrect(2);
  // Four frames for a count of two: the last two frames show that the count runs out and the
  // resets stop.
  frames(4);
  EXPECT_EQ(mode->view_resets, 2) << "in that many frames";
  game_control& recenter = rig->commands[player_command_recenter_camera];
  recenter.flags |= game_control::flag_down;
  // Adds three to the two resets from autocorrect, giving 5.
  frames(3);
  EXPECT_EQ(mode->view_resets, 5) << "every frame the button is down";
  // The down flag is still set here, so the unchanged count shows that the disabled flag wins over
  // it.
  recenter.flags |= game_control::flag_disabled;
  frames(1);
  EXPECT_EQ(mode->view_resets, 5) << "not while the control is disabled";
}

TEST_F(QuellanCamera, RaiseDirtyThreeSnapsThreeFramesAndCancelsARunningSync) {
  frames(2);
  fov_camera animated(true, 69.0f);
  // One unit from the eye at (0, 2, -6), well within blending distance, so apply_view() starts the
  // 0.3 s blend that the dirty frames must cancel.
  animated.set_rel_po(placed_at(vector3d(0.0f, 2.0f, -5.0f)));
  cam().apply_view(&animated);
  ASSERT_FLOAT_EQ(cam().sync_duration, 0.3f);
  cam().raise_dirty(3);
  // Turns off the mode's own snapping. The eye can then land on the goal only because the frame is
  // dirty.
  mode->snap = false;
  for (int i = 0; i < 3; ++i) {
    mode->position = vector3d(static_cast<float>(i), 3.0f, -6.0f);
    rig->frame(1.0f / 30.0f);
    EXPECT_TRUE(cam().reset_this_frame) << i;
    EXPECT_EQ(cam().sync_duration, 0.0f) << i;
    const vector3d eye = eye_of(&cam());
    EXPECT_NEAR(eye.x, static_cast<float>(i), 1e-5f) << "snapped onto the goal in dirty frame " << i;
    EXPECT_NEAR(eye.y, 3.0f, 1e-5f);
  }
  // The eye stands at x = 2 after the last dirty frame. A snap would put it at 5, while the slow
  // follow must leave it short of 4.
  mode->position = vector3d(5.0f, 3.0f, -6.0f);
  rig->frame(1.0f / 30.0f);
  EXPECT_FALSE(cam().reset_this_frame);
  EXPECT_LT(eye_of(&cam()).x, 4.0f) << "followed, not snapped";
}

// An animated source blends for 0.3 s and a plain one for 1 s, but past 30 units neither does and
// the duration stays 0. sync_rate is the reciprocal of the duration, about 3.33 for 0.3 s, and is
// checked only where there is a blend.
TEST_F(QuellanCamera, TheSyncBlendRunsOnlyFromACameraWithinThirtyUnits) {
  const struct {
    float distance;
    bool animated;
    float duration;
  } rows[] = {{29.0f, true, 0.3f}, {31.0f, true, 0.0f}, {29.0f, false, 1.0f}, {31.0f, false, 0.0f}};
  for (const auto& r : rows) {
    frames(1);
    // Clears the blend left by the row before, so a duration of 0 afterwards means apply_view()
    // started none.
    cam().sync_time = cam().sync_duration = 0.0f;
    // Measured from where the eye is now, so the row's distance is exactly the gap that
    // apply_view() sees.
    const vector3d at = vector3d_add(eye_of(&cam()), vector3d(r.distance, 0.0f, 0.0f));
    fov_camera from(r.animated, 69.0f);
    from.set_rel_po(placed_at(at));
    cam().apply_view(&from);
    EXPECT_FLOAT_EQ(cam().sync_duration, r.duration) << r.distance << (r.animated ? " animated" : " plain");
    EXPECT_EQ(cam().sync_time, 0.0f);
    if (r.duration > 0.0f) {
      EXPECT_NEAR(cam().sync_rate * r.duration, 1.0f, 1e-5f);
    }
  }
}

// The eye goes from x = 6 to the goal at x = 0. The weight is taken before the time advances, so
// the first frame shows weight 0 and the second 0.05 / 0.3, a sixth, which puts the eye at x = 5.
TEST_F(QuellanCamera, TheBlendFromAnAnimatedCameraTakesAThirdOfASecondFromItsView) {
  frames(2);
  const vector3d goal = mode->position;
  fov_camera from(true, 69.0f);
  from.set_rel_po(placed_at(vector3d(6.0f, 2.0f, -6.0f)));
  cam().apply_view(&from);
  rig->frame(0.05f);
  EXPECT_NEAR(eye_of(&cam()).x, 6.0f, 1e-4f) << "weight 0: the previous camera's view";
  rig->frame(0.05f);
  EXPECT_NEAR(eye_of(&cam()).x, 6.0f * (1.0f - 0.05f / 0.3f), 1e-3f);
  // Brings the total to 0.35 s, past the end. sync_time is held at the duration instead of running
  // over it.
  frames(5, 0.05f);
  EXPECT_NEAR(eye_of(&cam()).x, goal.x, 1e-4f) << "the blend is over after 0.3 s";
  EXPECT_FLOAT_EQ(cam().sync_time, cam().sync_duration);
}

// The scale is the source's field of view over 69: 34.5 gives 0.5 and 138 gives 2. Zero and
// negative angles would make a useless scale, so they count as 69 and give 1.
TEST_F(QuellanCamera, AFieldOfViewOfZeroOrLessFromTheSourceCountsAsTheBase) {
  frames(1);
  const struct {
    float from_fov, scale;
  } rows[] = {{0.0f, 1.0f}, {-20.0f, 1.0f}, {34.5f, 0.5f}, {138.0f, 2.0f}};
  for (const auto& r : rows) {
    camera_set_fov_scale(&cam(), 1.0f);
    fov_camera from(true, r.from_fov);
    from.set_rel_po(placed_at(vector3d(0.0f, 2.0f, -7.0f)));
    cam().apply_view(&from);
    EXPECT_FLOAT_EQ(cam().fov_scale, r.scale) << r.from_fov;
    EXPECT_TRUE(cam().fov_applied);
  }
}

TEST_F(QuellanCamera, TheModesFieldOfViewIsSetWhenAboveAlmostNothing) {
  frames(1);
  camera_set_fov_scale(&cam(), 1.0f);
  // Below the threshold, so the scale of 1 set above stays; 1.25 is then taken as it is.
  mode->fov = 0.00005f;
  frames(1);
  EXPECT_FLOAT_EQ(cam().fov_scale, 1.0f);
  mode->fov = 1.25f;
  frames(1);
  EXPECT_FLOAT_EQ(cam().fov_scale, 1.25f);
}

// A huge component such as 1e30 is refused just like NaN. Each goal falls back by itself: a bad
// position goes one unit behind the tracked point, a bad look-at becomes the tracked point, and a
// bad up becomes world up.
TEST_F(QuellanCamera, GoalsThatAreNotNumbersFallBackToTheTrackedPointAndWorldUp) {
  rig->place_hero(vector3d(3.0f, 0.0f, 1.0f), vector3d(0.0f, 0.0f, 1.0f));
  frames(1);
  const struct {
    vector3d position, look_at, up;
  } rows[] = {
      {{1e30f, 2.0f, -6.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
      {{0.0f, 2.0f, -6.0f}, {0.0f, -1e30f, 0.0f}, {0.0f, 1.0f, 0.0f}},
      {{0.0f, 2.0f, -6.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 1e30f, 0.0f}},
      {{0.0f, 2.0f, -6.0f}, {NAN, 1.0f, 0.0f}, {0.0f, -1e30f, NAN}},
  };
  for (const auto& r : rows) {
    mode->position = r.position;
    mode->look_at = r.look_at;
    mode->up = r.up;
    // A dirty frame snaps the correctors, so the fallback is reached in this one frame and nothing
    // is left over from the previous row's goals.
    cam().raise_dirty(1);
    frames(1);
    const matrix4x4& m = *cam().world_po;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 3; ++j) ASSERT_TRUE(std::isfinite(m.m[i][j])) << r.position.x << " row " << i;
    const vector3d tracked = combat_target_list::instance().tracked_point;
    // Written as a negated comparison so that it holds for 1e30 itself and would hold for NaN too,
    // since comparisons with NaN are false.
    if (!(r.position.x < 1e30f)) {
      // Behind the tracked point along the hero's facing.
      EXPECT_NEAR(m.m[3][0], tracked.x, 1e-4f);
      // The hero faces +z, so one unit behind means z less 1 with x unchanged.
      EXPECT_NEAR(m.m[3][2], tracked.z - 1.0f, 1e-4f);
    }
    // The second test is true only for NaN, the one value that differs from itself; the last row
    // needs it because its y is an ordinary 1.
    if (!(r.look_at.y > -1e30f) || r.look_at.x != r.look_at.x) {
      const vector3d to = vector3d_unit(vector3d_sub(tracked, eye_of(&cam())));
      EXPECT_NEAR(vector3d_dot(to, vector3d(m.m[2][0], m.m[2][1], m.m[2][2])), 1.0f, 1e-4f) << "faces the tracked point";
    }
    EXPECT_GT(up_of(&cam()).y, 0.5f) << "world up stands in";
  }
}

// The alpha is clamped to 0..1, scaled by 255 and cut to a whole number, so 0.5 gives 127.5 and
// then 127. The hero counts as translucent for a byte below 255.
TEST_F(QuellanCamera, TheHeroFadesWithTheModesAlphaAndComesBackWhenAnotherCameraRuns) {
  frames(1);
  const struct {
    float alpha;
    uint32_t byte;
    bool translucent;
  } rows[] = {{0.0f, 0u, true}, {0.5f, 127u, true}, {1.0f, 255u, false}, {1.5f, 255u, false}, {-1.0f, 0u, true}};
  for (const auto& r : rows) {
    mode->alpha = r.alpha;
    frames(1);
    EXPECT_EQ(rig->hero->get_render_color() >> 24, r.byte) << r.alpha;
    EXPECT_EQ(rig->hero->get_render_color() & 0x00FFFFFFu, 0x00FFFFFFu) << "only the alpha byte";
    EXPECT_EQ(cam().hero_translucent, r.translucent) << r.alpha;
  }
  mode->alpha = 0.0f;
  frames(1);
  // Stands for a frame in which another camera runs. The mode still asks for alpha 0, but the hero
  // must not stay invisible.
  cam().on_inactive_frame();
  EXPECT_EQ(rig->hero->get_render_color() >> 24, 255u);
  EXPECT_FALSE(cam().hero_translucent);
}

// The floor under the hero the test's floor map answers.
float g_floor = 0.0f;

// The lowest eye height is the floor plus 0.5, so a floor at 3 lifts a goal at 2 to 3.5. Deep down
// another 0.2 is added: -30 + 0.5 + 0.2 = -29.3. A floor above the hero is ignored, so with the
// hero at 4 and the floor at 5 the goal at 2 stands.
TEST_F(QuellanCamera, TheCameraIsHeldHalfAUnitAboveTheFloorWithOrWithoutAMap) {
  const struct {
    bool map;
    float floor;  // the map's answer
    float hero_y, goal_y, eye_y;
  } rows[] = {
      {false, 0.0f, 0.0f, 0.1f, 0.5f},      // no map: a disabled map's 0 holds the camera at 0.5
      {false, 0.0f, 1.0f, -3.0f, 0.5f},
      {false, 0.0f, 0.0f, 2.0f, 2.0f},      // above the floor: left alone
      {true, 3.0f, 4.0f, 2.0f, 3.5f},       // a floor at 3
      {true, -999999.0f, 4.0f, 2.0f, 2.0f}, // no floor under the hero
      {true, 5.0f, 4.0f, 2.0f, 2.0f},       // the hero below the floor (under a bridge)
      {true, -30.0f, -28.0f, -31.0f, -29.3f},  // deep down, 0.2 more
  };
  for (const auto& r : rows) {
    if (r.map) {
      // Passed through a global because the lambda captures nothing.
      g_floor = r.floor;
      rig->services().floor_height_below = [](const vector3d&, float) { return g_floor; };
    } else {
      rig->services().floor_height_below = nullptr;  // the default: a disabled floor map
    }
    rig->reinstall();
    rig->place_hero(vector3d(0.0f, r.hero_y, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    mode->position = vector3d(0.0f, r.goal_y, -6.0f);
    mode->look_at = vector3d(0.0f, r.hero_y + 1.0f, 0.0f);
    // Without the snap, the height would still depend on where the previous row left the camera.
    cam().raise_dirty(1);
    frames(1);
    EXPECT_NEAR(eye_of(&cam()).y, r.eye_y, 1e-4f) << (r.map ? "map " : "no map ") << r.floor << " hero " << r.hero_y;
  }
}

// A shift of 0.0005 is dropped and the matrix stays the same bit for bit, hence memcmp and not a
// tolerance. The second shift brings the goal to 0.0105 from the start, outside the band, and the
// matrix changes.
TEST_F(QuellanCamera, AMoveWithinTheDeadBandKeepsTheTransformExactly) {
  frames(2);
  const matrix4x4 before = *cam().world_po;
  mode->position = vector3d_add(mode->position, vector3d(0.0005f, 0.0f, 0.0f));
  frames(1);
  EXPECT_EQ(std::memcmp(&before, cam().world_po, sizeof(before)), 0);
  mode->position = vector3d_add(mode->position, vector3d(0.01f, 0.0f, 0.0f));
  frames(1);
  EXPECT_NE(std::memcmp(&before, cam().world_po, sizeof(before)), 0);
}

TEST_F(QuellanCamera, TheJumpHoldLastsHalfASecond) {
  frames(1);
  cam().set_hold(false);
  EXPECT_FALSE(cam().hold_expired());
  // 14 frames are 0.467 s, short of the half second; two more make 0.533 s and pass it. The margin
  // on both sides keeps rounding of 1/30 out of the result.
  frames(14);
  EXPECT_FALSE(cam().hold_expired());
  frames(2);
  EXPECT_TRUE(cam().hold_expired());
  cam().set_hold(false);
  // Passing true expires the hold at once, even though the line before has just restarted it.
  cam().set_hold(true);
  EXPECT_TRUE(cam().hold_expired());
}

// Every camera line hits a wall facing +x.
bool wall_everywhere(const vector3d& from, const vector3d&, vector3d* hit, vector3d* normal) {
  // Reports the hit at the start of the line. Either output may be null when the caller wants just
  // the yes or no.
  if (hit != nullptr) *hit = from;
  if (normal != nullptr) *normal = vector3d(1.0f, 0.0f, 0.0f);
  return true;
}

// The crawl takes the wall's normal, +x, as the up vector, 90 degrees from world up. Falling then
// turns it back evenly over 0.3 s, so frames of 0.1 s leave 60, 30 and 0 degrees, and reaching 0
// clears the flag. The angle is read as acos of y, which works because the vector has unit length.
TEST_F(QuellanCamera, LeavingAWallTheUpVectorComesBackToWorldUpInAThirdOfASecond) {
  frames(1);
  rig->services().camera_line_blocked = wall_everywhere;
  rig->reinstall();
  rig->set_hero_state(hero_state_crawl);
  rig->frame(0.05f);
  ASSERT_TRUE(cam().wall_up_active);
  EXPECT_NEAR(cam().wall_up.x, 1.0f, 1e-5f);
  rig->set_hero_state(hero_state_falling);
  rig->frame(0.1f);
  // A third of the way back: 60 degrees from world up.
  EXPECT_NEAR(std::acos(cam().wall_up.y), 3.14159265f / 3.0f, 1e-3f);
  EXPECT_TRUE(cam().wall_up_active);
  rig->frame(0.1f);
  EXPECT_NEAR(std::acos(cam().wall_up.y), 3.14159265f / 6.0f, 1e-3f);
  rig->frame(0.1f);
  EXPECT_FALSE(cam().wall_up_active);
}

TEST_F(QuellanCamera, TheWallUpEndsAtOnceForAModeThatDoesNotKeepItOrOnTheGround) {
  frames(1);
  rig->services().camera_line_blocked = wall_everywhere;
  rig->reinstall();
  for (int32_t ending : {hero_state_falling, hero_state_standing}) {
    // Gives each ending one cause: falling ends the wall up because the mode does not keep it, and
    // standing ends it although the mode does.
    mode->keep_wall_up = ending == hero_state_standing;
    rig->set_hero_state(hero_state_wall_sprint);
    frames(1);
    ASSERT_TRUE(cam().wall_up_active);
    rig->set_hero_state(ending);
    frames(1);
    EXPECT_FALSE(cam().wall_up_active) << ending;
  }
  // Falling straight down a wall after a wall sprint keeps it.
  mode->keep_wall_up = true;
  rig->set_hero_state(hero_state_wall_sprint);
  frames(1);
  // Mostly downward with little sideways speed, which counts as falling straight down the wall.
  rig->player->average_velocity = vector3d(0.5f, -3.0f, 0.0f);
  rig->set_hero_state(hero_state_falling);
  // Three frames are 0.1 s, enough for the usual return to turn the vector by 30 degrees. An x
  // still at 1 shows that the return has not begun.
  frames(3);
  EXPECT_TRUE(cam().wall_up_active);
  EXPECT_NEAR(cam().wall_up.x, 1.0f, 1e-5f);
}

// Kept as the engine has it: the wall up may turn 10000 * dt radians a
// frame, so at any frame time the camera allows it lands at once.
TEST_F(QuellanCamera, TheWallUpTurnsAtMostTenThousandTimesDtRadians) {
  cam().wall_up_active = true;
  cam().wall_up = vector3d(0.0f, 1.0f, 0.0f);
  // 10000 * 0.00001 allows 0.1 radians of the quarter turn, so the result is (sin 0.1, cos 0.1).
  // At the least frame time, 0.01 s, the limit is 100 radians and the whole turn fits.
  cam().set_wall_up(0.00001f, vector3d(1.0f, 0.0f, 0.0f), false);
  EXPECT_NEAR(cam().wall_up.x, std::sin(0.1f), 1e-4f);
  EXPECT_NEAR(cam().wall_up.y, std::cos(0.1f), 1e-4f);
  cam().set_wall_up(quellan_camera::min_frame_dt, vector3d(1.0f, 0.0f, 0.0f), false);
  EXPECT_NEAR(cam().wall_up.x, 1.0f, 1e-6f);
  EXPECT_NEAR(cam().wall_up_last.x, 1.0f, 1e-6f);
}

// The weight is the share of the angle between world up and the given direction: half of 90
// degrees is 45. Weights within 0.0001 of either end give that end.
TEST_F(QuellanCamera, UpTowardTurnsWorldUpByAShareOfTheAngle) {
  const vector3d side(1.0f, 0.0f, 0.0f);
  const struct {
    float w, angle;
  } rows[] = {{0.00005f, 0.0f}, {0.5f, 3.14159265f / 4.0f}, {0.99995f, 3.14159265f / 2.0f}};
  for (const auto& r : rows) {
    const vector3d v = cam().up_toward(side, r.w);
    // fmin keeps a y rounded to just above 1 from making acos return NaN.
    EXPECT_NEAR(std::acos(std::fmin(1.0f, v.y)), r.angle, 1e-4f) << r.w;
    EXPECT_NEAR(v.z, 0.0f, 1e-6f);
  }
  // World up and straight down are opposite, so their cross product is zero and gives no axis to
  // turn about. Half of 180 degrees must still be a unit vector lying level, with y = 0.
  const vector3d down = cam().up_toward(vector3d(0.0f, -1.0f, 0.0f), 0.5f);
  EXPECT_NEAR(down.length(), 1.0f, 1e-5f) << "straight down still turns about a side axis";
  EXPECT_NEAR(down.y, 0.0f, 1e-4f);
}

}  // namespace

namespace {

// The rig's camera with its own chase mode, as play starts it.
class QuellanCameraChase : public entity_test::world_fixture {
 protected:
  // Installs no goal_mode, so the chase slot keeps the mode that came with the rig.
  void SetUp() override {
    world_fixture::SetUp();
    combat_target_list::instance().clear();
    rig = std::make_unique<hero_camera_rig>(false);
  }
  void TearDown() override {
    rig.reset();
    combat_target_list::instance().clear();
    world_fixture::TearDown();
  }
  std::unique_ptr<hero_camera_rig> rig;
};

// At 0.9 units the hero is gone, at 1.1 the alpha byte is 51, a fifth of 255, and at 3 units he is
// opaque.
TEST_F(QuellanCameraChase, TheChaseModeIsTheDefaultAndFadesTheHeroWithinAUnit) {
  quellan_camera& cam = *rig->camera;
  ASSERT_NE(cam.mode(camera_mode_id_chase), nullptr);
  EXPECT_EQ(cam.pending_mode, cam.mode(camera_mode_id_chase));
  rig->frame(1.0f / 30.0f);
  ASSERT_EQ(cam.current_mode, cam.mode(camera_mode_id_chase));
  const struct {
    float distance;
    uint32_t byte;
  } rows[] = {{0.9f, 0u}, {1.1f, 51u}, {3.0f, 255u}};
  for (const auto& r : rows) {
    // The camera stands that far from the hero when the chase frame asks.
    cam.set_rel_position(vector3d(0.0f, 0.0f, -r.distance));
    rig->frame(1.0f / 30.0f);
    EXPECT_EQ(rig->hero->get_render_color() >> 24, r.byte) << r.distance;
    EXPECT_EQ(cam.hero_translucent, r.byte < 255u);
  }
}

}  // namespace

namespace {

// The rig on the camera kit's level, with the goal mode in the chase slot.
class QuellanCameraLevel : public QuellanCamera {
 protected:
  // Calls the base world's SetUp directly, since QuellanCamera's would build a rig without the
  // level. The mode is then installed as it is there, and TearDown is inherited unchanged.
  void SetUp() override {
    world_fixture::SetUp();
    combat_target_list::instance().clear();
    rig = std::make_unique<hero_camera_rig>(true);
    mode = new goal_mode(rig->camera);
    rig->camera->install_mode(mode);
    rig->camera->pending_mode = mode;
  }
};

TEST_F(QuellanCameraLevel, TheSafetyTestStopsAMoveThroughAWallAndKeepsTheSphereOutOfIt) {
  namespace l = camera_kit_layout;
  rig->place_hero(vector3d(0.0f, 0.0f, 14.0f), vector3d(0.0f, 0.0f, 1.0f));
  mode->look_at = vector3d(0.0f, 1.0f, 14.0f);
  const struct {
    vector3d start, goal, eye;
    const char* what;
  } rows[] = {
      {{0, 2, 15}, {0, 2, 23}, {0, 2, l::wall_face_z - 0.5f}, "the motion line stops half a unit before the wall"},
      {{0, 2, 15}, {0, 2, l::wall_face_z - 0.1f}, {0, 2, l::wall_face_z - 0.5f}, "the sphere is pushed out"},
      {{-15, 2, 0}, {-23, 2, 0}, {-23, 2, 0}, "geometry flagged for no cameras is passed"},
      {{0, 2, 15}, {0, 2, 18}, {0, 2, 18}, "a clear move stands"},
  };
  for (const auto& r : rows) {
    mode->position = r.start;
    // Lands the camera on the row's start, so that the motion line of the next frame runs from
    // start to goal and not from where the previous row ended.
    cam().raise_dirty(1);
    frames(1);
    ASSERT_NEAR(eye_of(&cam()).z, r.start.z, 1e-4f) << r.what;
    mode->position = r.goal;
    frames(1);
    const vector3d eye = eye_of(&cam());
    EXPECT_NEAR(eye.x, r.eye.x, 1e-3f) << r.what;
    EXPECT_NEAR(eye.y, r.eye.y, 1e-3f) << r.what;
    EXPECT_NEAR(eye.z, r.eye.z, 1e-3f) << r.what;
  }
}

TEST_F(QuellanCameraLevel, TheModesOwnCollisionReplacesTheSafetyTest) {
  rig->place_hero(vector3d(0.0f, 0.0f, 14.0f), vector3d(0.0f, 0.0f, 1.0f));
  mode->look_at = vector3d(0.0f, 1.0f, 14.0f);
  mode->position = vector3d(0.0f, 2.0f, 15.0f);
  frames(2);
  EXPECT_FALSE(cam().collision_adjusted);
  // Two clear frames add up to 0.067 s, so the timer has been running; the colliding frame below
  // must set it back to 0.
  EXPECT_GT(cam().time_since_collision, 0.05f);
  // A mode that collides: its answer for the goal behind the wall stands.
  class colliding_mode : public goal_mode {
   public:
    using goal_mode::goal_mode;
    bool uses_collision() override { return true; }
    int32_t collide(vector3d& position, vector3d&) override {
      // Answering 0 reports no collision and leaves the goal as it is. The goal used here, z = 23,
      // is past 20 and is moved to 21.5.
      if (position.z <= 20.0f) return 0;
      position = vector3d(0.0f, 2.0f, 21.5f);  // inside the wall: no safety test moves it
      return camera_collision_wall_behind;
    }
  };
  auto* colliding = new colliding_mode(&cam());
  colliding->position = vector3d(0.0f, 2.0f, 23.0f);
  colliding->look_at = mode->look_at;
  // The new mode answers to the chase id as well, so it goes into that slot; it must also be made
  // pending for the next frame to start it.
  cam().install_mode(colliding);
  mode = colliding;
  cam().pending_mode = colliding;
  frames(1);
  EXPECT_TRUE(cam().collision_adjusted);
  EXPECT_EQ(cam().time_since_collision, 0.0f);
  EXPECT_NEAR(eye_of(&cam()).z, 21.5f, 1e-4f);
}

}  // namespace

namespace {

TEST_F(QuellanCamera, NoBlendStartsWhileTheHeroWallSprintsOrCannotSeeTheCamera) {
  frames(1);
  fov_camera from(true, 69.0f);
  // Two units from the eye, so distance cannot be what prevents the blend in the cases below.
  from.set_rel_po(placed_at(vector3d(2.0f, 2.0f, -6.0f)));
  rig->set_hero_state(hero_state_wall_sprint);
  cam().sync_time = cam().sync_duration = 0.0f;
  cam().apply_view(&from);
  EXPECT_EQ(cam().sync_duration, 0.0f) << "wall sprint";

  rig->set_hero_state(hero_state_standing);
  rig->services().camera_line_blocked = wall_everywhere;
  rig->reinstall();
  cam().apply_view(&from);
  EXPECT_EQ(cam().sync_duration, 0.0f) << "blocked from the hero";
  // Turned to look at the hero instead.
  const vector3d to_hero = vector3d_unit(vector3d_sub(rig->hero_position(), eye_of(&cam())));
  const matrix4x4& m = *cam().world_po;
  EXPECT_NEAR(vector3d_dot(to_hero, vector3d(m.m[2][0], m.m[2][1], m.m[2][2])), 1.0f, 1e-4f);

  // The hero stands and the wall is taken away again, so just the flag can prevent the blend. One
  // apply_view() uses it up, and later switches may blend again.
  cam().cut_on_next_apply = true;
  rig->services().camera_line_blocked = nullptr;
  rig->reinstall();
  cam().apply_view(&from);
  EXPECT_FALSE(cam().cut_on_next_apply);
  EXPECT_EQ(cam().sync_duration, 0.0f) << "a cut never blends";
}

test_district cut_west, cut_east;

// West of x = 100 is one district, east of it the other.
int32_t cut_districts(const vector3d& centre, float, region** out, uint32_t max) {
  // No room in the output means nothing is written and a count of 0.
  if (max == 0) return 0;
  out[0] = centre.x < 100.0f ? &cut_west : &cut_east;
  return 1;
}

// A cut to a camera in another district files the hero camera there at
// once: the next frame draws from the district it now stands in.
TEST_F(QuellanCamera, ACutFilesTheCameraInTheDistrictItCutTo) {
  cut_west = test_district{};
  cut_east = test_district{};
  // Starts from a copy of the installed services, so that only the sphere lookup changes.
  region_record_services s = region_records();
  s.regions_for_sphere = cut_districts;
  region_records.install(s);
  frames(1);
  cam().set_abs_position(vector3d(20.0f, 2.0f, 0.0f));
  // Files the camera in the west first, so that finding it in the east later is the work of
  // apply_view().
  ASSERT_TRUE(entity_update_regions(&cam()));
  ASSERT_EQ(cam().regions[0], &cut_west);
  fov_camera from(true, 69.0f);
  from.set_rel_po(placed_at(vector3d(300.0f, 2.0f, 0.0f)));
  cam().cut_on_next_apply = true;
  cam().apply_view(&from);
  // One entry means that the old district was left, not just that the new one was added.
  ASSERT_EQ(cam().region_count, 1u);
  EXPECT_EQ(cam().regions[0], &cut_east);
  region_records.reset();
}

vector3d g_handed_up;

TEST_F(QuellanCamera, TheRendererGetsTheNegatedYAxisAsUpWhenFlipped) {
  frames(2);
  hero_world_services views = hero_world();
  views.set_main_view = [](const vector3d&, const vector3d&, const vector3d& up) { g_handed_up = up; };
  // Puts the former services back when the test ends, on an early return too.
  scoped_install<hero_world_services> installed(hero_world, views);
  const vector3d up = up_of(&cam());
  cam().update_render_view(false);
  EXPECT_NEAR(g_handed_up.y, up.y, 1e-6f);
  // The flip affects just the vector handed to the renderer. The world matrix must keep its up,
  // since later frames and other readers use it.
  cam().flip_render_up = true;
  cam().update_render_view(false);
  EXPECT_NEAR(g_handed_up.y, -up.y, 1e-6f);
  EXPECT_NEAR(up_of(&cam()).y, up.y, 1e-6f) << "the camera keeps its own up";
}

}  // namespace

namespace {

TEST_F(QuellanCamera, AShakeTurnsTheViewAndLeavesTheEyeWhereItIs) {
  cam().clear_effects();
  frames(2);
  const vector3d eye = eye_of(&cam());
  // A copy, because later frames rewrite the matrix that world_po points to.
  const matrix4x4 still = *cam().world_po;
  Ise::cam_shake_params p{};
  p.values[0] = 0.2f;  // amplitude
  p.values[1] = 2.0f;  // frequency
  p.direction[0] = 1.0f;
  const uint32_t key = cam().add_effect(p);
  ASSERT_NE(key, 0u);
  // Keeps the largest turn over ten frames, because a shake swings back through its middle and one
  // frame alone could show almost none.
  float turned = 0.0f;
  for (int i = 0; i < 10; ++i) {
    frames(1);
    turned = std::fmax(turned, std::fabs(cam().world_po->m[2][0] - still.m[2][0]));
    const vector3d now = eye_of(&cam());
    EXPECT_NEAR(now.x, eye.x, 1e-5f);
    EXPECT_NEAR(now.z, eye.z, 1e-5f);
  }
  EXPECT_GT(turned, 0.01f) << "the look-at point moved sideways";
  cam().remove_effect(key);
  // One frame without the effect brings the facing back, so the shake left nothing behind in the
  // camera's own goals.
  frames(1);
  EXPECT_NEAR(cam().world_po->m[2][0], still.m[2][0], 1e-5f);
  cam().clear_effects();
}

}  // namespace
