/*
 * These tests script the parameters of the hero's animation state and check how the two modes
 * respond. Some drive the modes through the hero camera's chooser, which also covers activation
 * and deactivation; others build a mode locally and call its steps by hand, so that a single rule
 * can be checked without the chooser. Time is advanced in fixed steps, and the expected blends,
 * distances and release moments follow from those step sizes.
 */
#include "hero/cameras/modes/chase/ride_camera_modes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "core/strings/string_hash.h"
#include "hero/cameras/modes/chase/camera_modes_test_support.h"
#include "interfaces/physical/physical_interface.h"

namespace {

constexpr float frame = 1.0f / 30.0f;
constexpr float deg = 0.017453292f;

// The scene with the arena's car and the hero's animation logic scripted:
// the test names the parameters his current state carries.
class RideCameraModes : public camera_modes_test::scene {
 protected:
  void SetUp() override {
    scene::SetUp();
    ASSERT_NE(hero->als, nullptr);
    // The hero's logic now answers from the scripted table, so what param and only write is what
    // the modes read.
    hero->als->system = &als.system;
  }
  // The scripted system is a member of this fixture, so the hero's pointer to it is cleared before
  // the scene goes down. The null checks cover a SetUp that stopped early.
  void TearDown() override {
    if (hero != nullptr && hero->als != nullptr) hero->als->system = nullptr;
    scene::TearDown();
  }
  bool with_vehicle() const override { return true; }

  // An absent parameter is erased rather than set to 0, because the modes react to presence and
  // not to value.
  void param(const char* name, bool present) {
    const uint32_t h = compute_string_hash(name);
    if (present)
      als.base.ints[h] = 1;
    else
      als.base.ints.erase(h);
  }
  // Leaves exactly one parameter present, or none at all for a null name.
  void only(const char* name) {
    als.base.ints.clear();
    if (name != nullptr) param(name, true);
  }
  // Choosing only leaves a mode pending; the second call makes it current.
  void choose() {
    hero_cam->choose_mode();
    hero_cam->apply_pending_mode();
  }
  int32_t current_id() const { return hero_cam->current_mode->get_mode_id(); }

  als_stand_in::scripted_system als;
};

// Each row sets one parameter, advances a frame so that the phase is read again, then checks the
// two ramp factors directly and through a real stick input. The last row has no parameter while
// the player state still says prop throw, which must lock the stick too.
TEST_F(RideCameraModes, ThePropThrowPhaseScalesTheStickAndLocksItForTheThrow) {
  struct row {
    const char* param;
    int32_t phase;
    float yaw, pitch;  // per dt
  };
  const row rows[] = {
      {"grab_anim", camera_mode_prop_throw::phase_grab, 0.5f, 0.1f},
      {"hold_anim", camera_mode_prop_throw::phase_hold, 1.0f, 0.5f},
      {"throw_anim", camera_mode_prop_throw::phase_throw, 0.0f, 0.0f},
      {nullptr, camera_mode_prop_throw::phase_none, 0.0f, 0.0f},
  };
  pi()->state_id = hero_state_prop_throw;
  auto* m = mode<camera_mode_prop_throw>(camera_mode_id_prop_throw);
  ASSERT_TRUE(m->steers_with_movement_stick());
  choose();
  choose();
  ASSERT_EQ(current_id(), camera_mode_id_prop_throw);
  for (const row& r : rows) {
    SCOPED_TRACE(r.param != nullptr ? r.param : "none");
    only(r.param);
    // The phase changes only in frame_begin, so the new parameter has no effect until the mode is
    // advanced.
    m->frame_advance(frame);
    EXPECT_EQ(m->phase, r.phase);
    EXPECT_FLOAT_EQ(m->ramp_yaw_input(0.1f), 0.1f * r.yaw);
    EXPECT_FLOAT_EQ(m->ramp_pitch_input(0.1f), 0.1f * r.pitch);
    // The full stick for one frame: the turn applies at once, or not at all.
    const vector3d before = m->manual_direction;
    const float pitch_before = m->manual_pitch;
    m->manual_yaw(frame, 1.0f);
    m->manual_pitch_input(frame, 1.0f);
    // The turn is measured as the angle between the old and new directions. The clamp keeps a dot
    // product rounded slightly past 1 from turning into NaN in acos.
    const float turned = std::acos(std::clamp(vector3d_dot(vector3d_unit(before), vector3d_unit(m->manual_direction)),
                                              -1.0f, 1.0f));
    // For the grab row this is 1/30 * 0.5, about 0.0167 radians of yaw, and the pitch moves by
    // 1/30 * 0.1, about 0.0033.
    EXPECT_NEAR(turned, frame * r.yaw, 1e-3f);
    EXPECT_NEAR(m->manual_pitch - pitch_before, frame * r.pitch, 1e-5f);
  }
  // Leaving through the chooser is what calls deactivate, and the last check relies on that.
  pi()->state_id = hero_state_standing;
  choose();
  EXPECT_EQ(current_id(), camera_mode_id_chase);
  EXPECT_EQ(m->phase, camera_mode_prop_throw::phase_none) << "deactivating ends the phase";
}

// The throw row still holds the car yet expects the plain 6 to 8 band, which shows that the phase
// decides before the prop is looked at. An empty hand and a lost handle must give that same band.
TEST_F(RideCameraModes, AHeldVehicleBacksTheCameraOffWhileGrabbedAndHeldButNotForTheThrow) {
  ASSERT_NE(arena->vehicle, nullptr);
  ASSERT_TRUE(arena->vehicle->is_vehicle());
  struct row {
    const char* name;
    const char* param;
    int prop;  // 0 none, 1 the car, 2 an enemy (no vehicle), 3 a handle that no longer resolves
    float near_d, far_d;
  };
  const row rows[] = {
      {"grabbing the car", "grab_anim", 1, 7.5f, 10.0f},   {"holding the car", "hold_anim", 1, 7.5f, 10.0f},
      {"throwing the car", "throw_anim", 1, 6.0f, 8.0f},   {"holding an enemy", "hold_anim", 2, 5.0f, 8.0f},
      {"holding nothing", "hold_anim", 0, 6.0f, 8.0f},     {"holding a lost handle", "hold_anim", 3, 6.0f, 8.0f},
  };
  pi()->state_id = hero_state_prop_throw;
  // A local mode lets the test call frame_begin and compute_distances alone, without the rest of a
  // frame.
  camera_mode_prop_throw m(hero_cam.get());
  m.activate(nullptr);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const entity_handle h = r.prop == 1 ? arena->vehicle->handle : r.prop == 2 ? hostile(0)->handle : r.prop == 3 ? 0x7FFFFF0u : 0u;
    pi()->held_prop = h;
    only(r.param);
    // A value that the mode has no reason to write, so any change to the target would show.
    const float fov = m.fov_scale.target = 0.9f;
    m.frame_begin(frame);
    m.compute_distances();
    EXPECT_FLOAT_EQ(m.min_distance.target, r.near_d);
    EXPECT_FLOAT_EQ(m.max_distance.target, r.far_d);
    EXPECT_FLOAT_EQ(m.fov_scale.target, fov) << "the field of view keeps its target";
  }
}

// Four steps of 0.05 s make 0.2 s, and 0.2 / 0.333 gives a blend of 0.6006. From there the band
// should be 8.8 to 9.8 and the field of view scale 1.15.
TEST_F(RideCameraModes, TheDashBlendRisesToPointSixInAFifthOfASecondAndFallsBackOverPointFour) {
  only("cam_use_brombo_cam");
  auto* m = mode<camera_mode_brombo_ride>(camera_mode_id_brombo_ride);
  EXPECT_TRUE(m->wants_control(pi(), false));
  choose();
  choose();
  ASSERT_EQ(current_id(), camera_mode_id_brombo_ride);
  EXPECT_FLOAT_EQ(m->dash_blend(), 0.0f);
  const float dt = 0.05f;
  param("cam_use_brombo_dash_cam", true);
  float peak_fov = 0.0f;
  for (int i = 0; i < 4; ++i) {
    // The first step already counts: the dash starts and gains dt in the same frame_begin.
    m->frame_advance(dt);
    peak_fov = std::max(peak_fov, m->fov_scale.target);
  }
  EXPECT_NEAR(m->dash_blend(), 0.6f, 0.002f);
  EXPECT_NEAR(m->min_distance.target, 10.0f - 2.0f * 0.6f, 0.005f);
  EXPECT_NEAR(m->max_distance.target, 11.0f - 2.0f * 0.6f, 0.005f);
  param("cam_use_brombo_dash_cam", false);
  m->frame_advance(dt);
  EXPECT_EQ(m->dash_state, camera_mode_brombo_ride::dash_out);
  // The reversal restarts the clock at about 0.4006 s and the same step already takes 0.05 s off,
  // which leaves about 0.3506.
  EXPECT_NEAR(m->dash_time, 0.6006f * 0.667f - dt, 0.002f) << "the blend is kept, only its speed changes";
  int frames_down = 1;
  // The cap of 40 frames ends the loop even if the blend never reaches 0, so a failure shows in
  // the checks below instead of as a hang.
  while (m->dash_blend() > 0.0f && frames_down < 40) {
    m->frame_advance(dt);
    peak_fov = std::max(peak_fov, m->fov_scale.target);
    ++frames_down;
  }
  // Eight steps leave about 0.0006 s on the clock, so a ninth is needed and the measured time is
  // 0.45 s. That is why the tolerance is a whole step.
  EXPECT_NEAR(frames_down * dt, 0.4f, dt + 1e-4f) << "down over 0.4 s";
  EXPECT_NEAR(peak_fov, 1.15f, 0.001f);
  EXPECT_FLOAT_EQ(m->fov_scale.target, 1.0f);
  // Back in mid-fall: it rises again from where it stood.
  param("cam_use_brombo_dash_cam", true);
  // The blend is at 0 by now but the state is still dash_out, so this goes through the reversal
  // case with a start time of 0.
  m->frame_advance(dt);
  EXPECT_EQ(m->dash_state, camera_mode_brombo_ride::dash_in);
}

// Nine steps of 0.01 s stay under the 0.1 s limit and eleven pass it. Ten is left out because
// rounding of the sum would decide the result.
TEST_F(RideCameraModes, TheRideLetsGoOnlyAfterItsHintHasBeenGoneForATenthOfASecond) {
  struct row {
    int frames_gone;
    bool released;
  };
  const float dt = 0.01f;
  for (const row& r : {row{9, false}, row{11, true}}) {
    SCOPED_TRACE(r.frames_gone);
    only("cam_use_brombo_cam");
    camera_mode_brombo_ride m(hero_cam.get());
    m.activate(nullptr);
    only(nullptr);
    for (int i = 0; i < r.frames_gone; ++i) m.frame_begin(dt);
    EXPECT_EQ(m.released, r.released);
    // As the current mode it holds on until released. Asked as a newcomer it depends on the hint
    // alone, so it refuses in both rows.
    EXPECT_EQ(m.wants_control(pi(), true), !r.released);
    EXPECT_FALSE(m.wants_control(pi(), false)) << "the chooser does not find the hint";
  }
  // Gone for one frame only: the release starts and is reset.
  only("cam_use_brombo_cam");
  camera_mode_brombo_ride m(hero_cam.get());
  m.activate(nullptr);
  only(nullptr);
  m.frame_begin(frame);
  // The first step without the hint stores dt itself, about 0.033 s, which is well short of
  // release.
  EXPECT_FLOAT_EQ(m.release_time, frame);
  only("cam_use_brombo_cam");
  m.frame_begin(frame);
  EXPECT_FLOAT_EQ(m.release_time, 0.0f);
  EXPECT_FALSE(m.released);
}

TEST_F(RideCameraModes, WithoutAnAnswerFromTheHerosLogicTheRideNeverClaimsAndThePropThrowLocksTheStick) {
  only("cam_use_brombo_cam");
  param("grab_anim", true);
  camera_mode_brombo_ride ride(hero_cam.get());
  // Shows that the hint is found while the logic answers, so the refusals below come from taking
  // the logic away.
  EXPECT_TRUE(ride.wants_control(pi(), false));
  // The module is there but runs no logic: no parameter is present.
  hero->als->system = nullptr;
  EXPECT_FALSE(hero_state_has_param(hero->entity, compute_string_hash("cam_use_brombo_cam")));
  EXPECT_FALSE(hero_state_has_param(nullptr, compute_string_hash("cam_use_brombo_cam")));
  EXPECT_FALSE(ride.wants_control(pi(), false));
  camera_mode_prop_throw prop(hero_cam.get());
  pi()->state_id = hero_state_prop_throw;
  prop.activate(nullptr);
  EXPECT_EQ(prop.phase, camera_mode_prop_throw::phase_none);
  EXPECT_FLOAT_EQ(prop.ramp_yaw_input(frame), 0.0f);
  EXPECT_FLOAT_EQ(prop.ramp_pitch_input(frame), 0.0f);
  hero->als->system = &als.system;
}

TEST_F(RideCameraModes, StandingBromboTurnsSlowlyAfterTheHerosFacingAndTheStickWinsAtOnce) {
  only("cam_use_brombo_cam");
  camera_mode_brombo_ride m(hero_cam.get());
  m.activate(nullptr);
  // A running reset pause would be handled before the hero's facing and hide the case under test.
  m.reset_pause = 0.0f;
  const vector3d u{0.0f, 1.0f, 0.0f};
  struct row {
    float speed;
    float blend;
  };
  for (const row& r : {row{0.0f, 0.25f}, row{4.9f, 0.25f}, row{6.0f, 1.0f}}) {
    SCOPED_TRACE(r.speed);
    m.hero.velocity = vector3d{0.0f, 0.0f, r.speed};
    // The table is set again for each row, in the order the mode needs: wanted_heading may
    // overwrite parts of it.
    m.init_turn_rates();
    const vector3d g = m.wanted_heading(frame, u, vector3d{1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(g.z, 1.0f, 1e-5f) << "the hero's facing";
    EXPECT_FLOAT_EQ(m.turn_blend, r.blend);
    const float b = m.turn_blend;
    // The blend mixes each pair of rates: at 0.25 the first gives 0.75 * 50 + 0.25 * 200 = 87.5
    // and the second 0.75 * 20 + 0.25 * 50 = 27.5. At 1 only the second rate of each pair counts.
    EXPECT_NEAR((1.0f - b) * m.turn_rate_a + b * m.turn_rate_a2, r.blend < 1.0f ? 87.5f : 200.0f, 1e-4f);
    EXPECT_NEAR((1.0f - b) * m.turn_rate_b + b * m.turn_rate_b2, r.blend < 1.0f ? 27.5f : 50.0f, 1e-4f);
    EXPECT_FLOAT_EQ((1.0f - b) * m.turn_rate_c + b * m.turn_rate_c2, 0.0f);
  }
  // The player's stick: reached within the step.
  m.manual_yaw_active = true;
  m.manual_direction = vector3d{-1.0f, 0.0f, 0.0f};
  m.init_turn_rates();
  const vector3d g = m.wanted_heading(frame, u, vector3d{0.0f, 0.0f, 1.0f});
  EXPECT_FLOAT_EQ(g.x, -1.0f);
  // The manual rate allows 3000 per step whatever the frame time, far more than this quarter turn
  // needs.
  const vector3d h = m.turn_towards(frame, u, vector3d{0.0f, 0.0f, 1.0f}, g);
  EXPECT_NEAR(h.x, -1.0f, 1e-4f);
  // After a view reset: toward the reset facing with the reset table.
  m.manual_yaw_active = false;
  m.reset_pause = 0.3f;
  m.reset_facing = vector3d{0.0f, 0.0f, -1.0f};
  m.init_turn_rates();
  const vector3d r = m.wanted_heading(frame, u, vector3d{0.0f, 0.0f, 1.0f});
  EXPECT_FLOAT_EQ(r.z, -1.0f);
  EXPECT_NEAR(m.turn_angle_a / deg, 35.0f, 1e-4f);
  EXPECT_FLOAT_EQ(m.turn_rate_c2, 20.0f);
  EXPECT_FLOAT_EQ(m.turn_blend, 1.0f);
}

// Each row starts from the chase mode, raises one condition, expects its mode after a single
// choice, then drops everything and expects the chase mode back. Two rows also raise a rival
// condition to pin down the order in which modes are asked.
TEST_F(RideCameraModes, TheChooserFindsEachNewModeUnderItsCondition) {
  struct row {
    const char* name;
    int32_t id;
  };
  // Clears every condition a row can raise, so nothing leaks into the next one.
  auto reset = [&] {
    only(nullptr);
    pi()->state_id = hero_state_standing;
    pi()->set_vertical_jump_flag(false);
    hero->entity->flags2 &= ~entity_base::flags2_animation_driven;
  };
  const row rows[] = {{"ride", camera_mode_id_brombo_ride},   {"prop", camera_mode_id_prop_throw},
                      {"sync", camera_mode_id_sync_attack},   {"plant", camera_mode_id_wallplant},
                      {"vertical", camera_mode_id_vert_cam}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    reset();
    choose();
    choose();
    ASSERT_EQ(current_id(), camera_mode_id_chase);
    switch (r.id) {
      case camera_mode_id_brombo_ride:
        only("cam_use_brombo_cam");
        pi()->state_id = hero_state_wall_plant;  // the ride is asked first of all
        break;
      case camera_mode_id_prop_throw:
        pi()->state_id = hero_state_prop_throw;
        break;
      case camera_mode_id_sync_attack:
        hero->entity->flags2 |= entity_base::flags2_animation_driven;
        pi()->state_id = hero_state_prop_throw;  // sync is asked before the prop throw
        break;
      case camera_mode_id_wallplant:
        pi()->state_id = hero_state_wall_plant;
        break;
      default:
        pi()->state_id = hero_state_jump;
        pi()->set_vertical_jump_flag(true);
        break;
    }
    choose();
    EXPECT_EQ(current_id(), r.id);
    // Let go of everything and wait out the holds.
    reset();
    // The holds only run down while the mode is advanced. Twenty steps of 0.05 s give a full
    // second, ample for the ride's 0.1 s and the synchronised mode's 0.15 s.
    for (int i = 0; i < 20 && current_id() != camera_mode_id_chase; ++i) {
      hero_cam->current_mode->frame_advance(0.05f);
      choose();
    }
    EXPECT_EQ(current_id(), camera_mode_id_chase);
  }
}

}  // namespace
