/*
 * Runs the two combat camera modes in a small built scene and checks how they are chosen, what
 * they frame, how far back they stand and how they let go. Most tests set a mode's fields
 * directly, call one step and read the targets it leaves, while the others go through activate and
 * frame_begin as a real frame would. The target list is reached through instance() and shared, so
 * tests fill it with enemy() and put back what they change outside their own mode.
 */
#include "hero/cameras/modes/chase/combat_camera_modes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "core/math/smoothing/vector_corrector.h"
#include "fixtures/hero_kit/scenes/camera_mode_scenes.h"
#include "hero/cameras/modes/chase/camera_modes_test_support.h"

namespace {

// The same length as the step that activate uses for its first frame.
constexpr float frame = 1.0f / 30.0f;
constexpr float deg = 0.017453292f;

class CombatCameraModes : public camera_modes_test::scene {};

TEST_F(CombatCameraModes, TheHeroCameraBuildsAndChoosesTheCombatModes) {
  ASSERT_NE(mode<camera_mode>(camera_mode_id_chase_combat), nullptr);
  ASSERT_NE(mode<camera_mode>(camera_mode_id_focus_combat), nullptr);
  // The first frame starts the chase mode.
  hero_cam->choose_mode();
  // Choosing a mode and making it current are two steps, so each change in this test needs both
  // calls.
  hero_cam->apply_pending_mode();
  enemy(0);
  // The count is set before the combat camera is switched on because the length of its timer
  // depends on it.
  combat_target_list::instance().engaged_count = 1;
  pi()->set_combat_camera(true);
  hero_cam->choose_mode();
  hero_cam->apply_pending_mode();
  ASSERT_NE(hero_cam->current_mode, nullptr);
  EXPECT_EQ(hero_cam->current_mode->get_mode_id(), camera_mode_id_chase_combat);
  // The lock outranks the fight.
  pi()->set_current_target(hostile(0)->handle);
  // The combat camera is still on, so both modes want control and the result shows which one wins.
  hero_cam->choose_mode();
  hero_cam->apply_pending_mode();
  EXPECT_EQ(hero_cam->current_mode->get_mode_id(), camera_mode_id_focus_combat);
}

TEST_F(CombatCameraModes, TheCombatCameraTimerShortensWithTheEngagedCount) {
  struct row {
    int32_t engaged;
    float seconds;
  };
  // From one enemy up the time is 6 - 0.4 * (n - 1), with a floor of 2 reached at eleven: five
  // give 4.4. No enemies at all is a case of its own with 4 seconds.
  for (const row& r : {row{0, 4.0f}, row{1, 6.0f}, row{5, 4.4f}, row{11, 2.0f}, row{30, 2.0f}}) {
    SCOPED_TRACE(r.engaged);
    combat_target_list::instance().engaged_count = r.engaged;
    pi()->set_combat_camera(true);
    EXPECT_NEAR(pi()->combat_camera_timer, r.seconds, 1e-5f);
    EXPECT_TRUE(pi()->is_combat_camera_on());
  }
  pi()->set_combat_camera(false);
  EXPECT_FALSE(pi()->is_combat_camera_on());
  // Less time is left than the step takes away, so a plain subtraction would end at -0.05.
  pi()->combat_camera_timer = 0.05f;
  pi()->update_target_timers(0.1f);
  EXPECT_FLOAT_EQ(pi()->combat_camera_timer, 0.0f) << "counted down, never below 0";
}

TEST_F(CombatCameraModes, ChaseCombatDistancesGrowWithTheGroupAndTheAimOffTheAxis) {
  auto* m = mode<camera_mode_chase_combat>(camera_mode_id_chase_combat);
  // compute_distances returns at once while a reset pause runs, so it has to be zero for the
  // targets to change.
  m->reset_pause = 0.0f;
  m->surface_state = chase_surface_normal;
  m->hero.position = vector3d{0, 0, 0};
  // The camera at (0, 2, -6) looks along +z.
  const vector3d on_axis{0.0f, 2.0f, 14.0f};
  // The aim lies 20 ahead of the camera, from z -6 to 14, so a sideways offset of 20 * tan(25
  // degrees) gives the wanted angle.
  const vector3d off_axis{std::tan(25.0f * deg) * 20.0f, 2.0f, 14.0f};  // 25 degrees off: k = 1
  struct row {
    int32_t count;
    float distance;  // of the framed point from the hero
    vector3d aim;
    float near_d;
  };
  // near_d is the lower edge of the band, a quarter below d. The last row is 9 + 2.5 - 0.25 =
  // 11.25.
  const row rows[] = {
      {1, 20.0f, on_axis, 5.75f},   // c 0, g 1
      {1, 8.0f, on_axis, 4.75f},    // c 0, g 0
      {5, 20.0f, on_axis, 7.75f},   // c 2/3: far0 8
      {11, 20.0f, on_axis, 8.75f},  // c 1: far0 9
      {11, 20.0f, off_axis, 11.25f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.count << " enemies at " << r.distance);
    m->framed_count = r.count;
    m->framed_point = vector3d{0.0f, 0.0f, r.distance};
    m->aim_point = r.aim;
    m->compute_distances();
    EXPECT_NEAR(m->min_distance.target, r.near_d, 1e-3f);
    EXPECT_NEAR(m->max_distance.target, r.near_d + 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(m->fov_scale.target, 1.0f);
  }
  // Any surface state but the normal one widens the view in this mode.
  m->surface_state = chase_surface_on;
  m->compute_distances();
  EXPECT_FLOAT_EQ(m->fov_scale.target, 1.05f);
}

TEST_F(CombatCameraModes, AFightOfOneFiveOrElevenEnemiesIsFramedWiderTheLargerTheGroup) {
  struct row {
    int32_t enemies;
    float base;  // lerp(5 + 2c, 6 + 3c, 1) with the group 20 from the hero
  };
  for (const row& r : {row{1, 6.0f}, row{5, 8.0f}, row{11, 9.0f}}) {
    SCOPED_TRACE(r.enemies);
    // The list is emptied before the kit whose actors its records refer to is torn down, so each
    // row starts from a new scene.
    combat_target_list::instance().clear();
    kit.reset();
    kit = make_target_kit(camera_mode_fight(r.enemies));
    ASSERT_TRUE(kit->ok());
    enemy(0);
    enemy(1);
    enemy(2);
    // enemy() covers the first three hostiles; the rest get their records by hand. The score of 1
    // matters because a target without a positive score is not framed.
    for (actor* a : kit->more_hostiles) {
      auto* rec = new combat_target_record(a->handle);
      rec->set_kind(1, true);
      combat_target_list::instance().add(rec);
      rec->snap_score(1.0f);
    }
    view_from(vector3d{0.0f, 2.0f, -6.0f}, camera_mode_scene_layout::group_centre);
    auto* m = mode<camera_mode_chase_combat>(camera_mode_id_chase_combat);
    // Activation leaves a snap pending and then runs one frame, so the framed point is the group's
    // centre without any lag.
    m->activate(nullptr);
    EXPECT_EQ(m->framed_count, r.enemies);
    EXPECT_NEAR(m->framed_point.z, 20.0f, 1e-3f) << "the ring's centre";
    m->reset_pause = 0.0f;
    m->hero.position = vector3d{0.0f, 0.0f, 0.0f};
    m->compute_distances();
    // The aim point comes from the framing step and need not lie on the view axis, so the expected
    // extra distance is worked out from the angle actually found.
    const vector3d to_aim = vector3d_sub(m->aim_point, vector3d{0.0f, 2.0f, -6.0f});
    const vector3d forward = vector3d_unit(vector3d_sub(camera_mode_scene_layout::group_centre, {0.0f, 2.0f, -6.0f}));
    const float off = std::acos(std::clamp(vector3d_dot(vector3d_unit(to_aim), forward), -1.0f, 1.0f));
    const float k = std::clamp((off - 10.0f * deg) / (15.0f * deg), 0.0f, 1.0f);
    EXPECT_NEAR(m->min_distance.target, r.base + 2.5f * k - 0.25f, 1e-3f);
    EXPECT_NEAR(m->max_distance.target, r.base + 2.5f * k + 0.25f, 1e-3f);
  }
}

TEST_F(CombatCameraModes, TheFramedPointIsSmoothedForOneSecondThenFollowsTheGroupExactly) {
  combat_target_record* r = enemy(0);  // at (0, 0, 10)
  auto* m = mode<camera_mode_chase_combat>(camera_mode_id_chase_combat);
  // The count of seconds on this target starts at zero here, as the first pick is always a new
  // one.
  m->activate(nullptr);
  ASSERT_EQ(m->target_record, r);
  ASSERT_EQ(m->framed_count, 1);
  EXPECT_NEAR(m->framed_point.z, 10.0f, 1e-4f) << "the first step snaps";
  // While it settles the point trails like a spring of stiffness 75 and
  // damping and friction 10, snapped at the first step.
  vector_corrector settling;
  settling.set_rates(75.0f, 10.0f, 10.0f);
  // The first update uses up the snap and lands on 10, which leaves this reference in the same
  // state as the mode's own corrector after activation.
  settling.update_towards(frame, vector3d{0.0f, 0.0f, 10.0f});
  bool lagged = false;
  float t = 0.0f;
  // Forty-five frames make one and a half seconds, enough to cross the one-second change, while
  // the enemy moves steadily from 10 to 14.
  for (int i = 0; i < 45; ++i) {
    const float z = 10.0f + 4.0f * static_cast<float>(i + 1) / 45.0f;
    // The entity and its record are moved together so that the two agree on where the enemy
    // stands.
    put(hostile(0), vector3d{0.0f, 0.0f, z});
    r->position = vector3d{0.0f, 0.0f, z};
    m->frame_begin(frame);
    t = m->target_time;
    const float trailing = settling.update_towards(frame, vector3d{0.0f, 0.0f, z}).z;
    // Thirty added steps may land just under or just over 1, so the frames right at the border are
    // left out of this check.
    if (t < 1.0f - 1e-4f) {
      EXPECT_NEAR(m->framed_point.z, trailing, 1e-4f) << "at " << t;
    }
    // Agreement with the reference alone would not show a lag, so at least one frame has to trail
    // by more than 0.05.
    if (t < 1.0f - 1e-4f && std::fabs(m->framed_point.z - z) > 0.05f) lagged = true;
    if (t >= 1.0f) {
      EXPECT_NEAR(m->framed_point.z, z, 1e-4f) << "after 1 s the centre itself, at " << t;
    }
  }
  EXPECT_TRUE(lagged) << "within the first second the point trails the group";
  // Makes sure the loop really reached the second phase, without which the exact-follow check
  // would never have run.
  EXPECT_GE(t, 1.0f);
}

TEST_F(CombatCameraModes, ChaseCombatLetsGoWhenNothingIsLeftToFrame) {
  combat_target_record* r = enemy(0);
  combat_target_list::instance().engaged_count = 1;
  pi()->set_combat_camera(true);
  auto* m = mode<camera_mode_chase_combat>(camera_mode_id_chase_combat);
  m->activate(nullptr);
  EXPECT_TRUE(m->wants_control(pi(), true));
  // The record stays in the list with a score of zero, which frame_begin treats as nothing to
  // frame.
  r->snap_score(0.0f);
  m->frame_begin(frame);
  EXPECT_EQ(m->framed_count, 0);
  EXPECT_FALSE(pi()->is_combat_camera_on());
  // The list is still not empty, so it is the switched-off combat camera that makes the mode
  // refuse.
  EXPECT_FALSE(m->wants_control(pi(), true));
}

TEST_F(CombatCameraModes, AHandTurnReleasesTheLockAndLettingGoRelocksOnTheBestOtherTarget) {
  enemy(0);
  enemy(1);
  enemy(2);
  combat_target_list& list = combat_target_list::instance();
  // The list outlives this test, so the camera set here is replaced with the scene's own at the
  // end.
  list.set_camera(hero_cam.get());
  list.record_pass(0.0f);
  pi()->set_current_target(hostile(0)->handle);
  auto* m = mode<camera_mode_focus_combat>(camera_mode_id_focus_combat);
  ASSERT_TRUE(m->wants_control(pi(), false));
  m->activate(nullptr);
  EXPECT_TRUE(m->focus_active);
  EXPECT_EQ(m->focus_target, hostile(0)->handle);

  m->manual_yaw_active = true;
  // Cleared first, so that finding them set afterwards proves the hand turn did it.
  m->manual_yaw_released = m->manual_pitch_released = false;
  m->frame_begin(frame);
  EXPECT_TRUE(m->suspended);
  EXPECT_FALSE(m->focus_active);
  EXPECT_EQ(pi()->get_current_target(), 0u) << "the lock is handed back";
  EXPECT_EQ(m->remembered_target, hostile(0)->handle);
  EXPECT_TRUE(m->manual_yaw_released && m->manual_pitch_released);
  // The lock is already 0 here, so the answer rests on the suspended flag alone.
  EXPECT_TRUE(m->wants_control(pi(), true)) << "suspended, the mode holds on";

  m->manual_yaw_active = false;
  m->frame_begin(frame);
  EXPECT_FALSE(m->suspended);
  const entity_handle relocked = pi()->get_current_target();
  EXPECT_NE(relocked, 0u);
  EXPECT_NE(relocked, hostile(0)->handle) << "never the target turned away from";
  EXPECT_EQ(m->focus_target, relocked);
  EXPECT_TRUE(m->focus_active);
  // The relock sets the time to 0, and the same call then finds the lock unchanged and adds one
  // frame.
  EXPECT_FLOAT_EQ(m->target_time, frame) << "a new target: its time starts again";
  list.set_camera(cam.get());
}

TEST_F(CombatCameraModes, AWoundedFocusTargetIsPulledTowardTheLookAtPoint) {
  struct row {
    float distance, pull;
  };
  // The rows take both flat parts, the middle of the slope and the point where it reaches zero.
  for (const row& r : {row{0.0f, 0.7f}, row{3.99f, 0.7f}, row{6.0f, 0.35f}, row{8.0f, 0.0f}, row{20.0f, 0.0f}})
    EXPECT_NEAR(wounded_focus_pull(r.distance), r.pull, 1e-5f) << r.distance;

  als_stand_in::scripted_system logic;
  auto* als = static_cast<als_inode*>(kit->hostile_ai[0]->get_inode(ai_inode_als));
  ASSERT_NE(als, nullptr);
  als->system = &logic.system;
  // The scripted state name is what makes the enemy count as wounded; changing it to another state
  // further down undoes that.
  logic.base.current = string_hash("Wounded").value;
  combat_target_record* r = enemy(0);
  r->position = vector3d{0.0f, 0.0f, 3.0f};
  pi()->set_current_target(hostile(0)->handle);
  auto* m = mode<camera_mode_focus_combat>(camera_mode_id_focus_combat);
  m->activate(nullptr);
  // Set after activation, whose own first frame may move the look-at point. The enemy is then
  // about 3.16 away, inside the range of the full 0.7 pull.
  m->look_at = vector3d{0.0f, 1.0f, 0.0f};
  // With a snap pending, a single update lands on the goal, so the result shows the pulled point
  // and not the smoothing.
  m->focus_corrector.reset(true);
  m->update_focus_target(frame);
  // 70 % of the way from the enemy to the look-at point.
  const vector3d expected{0.0f, 0.7f, 0.9f};
  EXPECT_NEAR(m->focus_corrector.current.y, expected.y, 1e-4f);
  EXPECT_NEAR(m->focus_corrector.current.z, expected.z, 1e-4f);
  logic.base.current = string_hash("Idle").value;
  m->focus_corrector.reset(true);
  m->update_focus_target(frame);
  EXPECT_NEAR(m->focus_corrector.current.z, 3.0f, 1e-4f) << "an unhurt enemy is framed where it stands";
  // The scripted system is a local of this test while the node belongs to the kit, so the pointer
  // is cleared before it would dangle.
  als->system = nullptr;
}

TEST_F(CombatCameraModes, NearVerticalViewsBlendTheTurnTableTowardTheVerticalValues) {
  auto* m = mode<camera_mode_chase_combat>(camera_mode_id_chase_combat);
  m->reset_pause = 0.0f;
  m->distance_factor = 1.0f;  // angle A 40 degrees on the level
  struct row {
    float pitch_degrees, angle_a_degrees, rate_a2;
  };
  // The middle row lies halfway through the blend: 40 to 1000 degrees gives 520, and 500 to 1000
  // gives 750. At 60 degrees down the table is untouched, and at 83 down it has reached the
  // vertical values.
  for (const row& r : {row{-60.0f, 40.0f, 500.0f}, row{79.5f, 520.0f, 750.0f}, row{-83.0f, 1000.0f, 1000.0f}}) {
    SCOPED_TRACE(r.pitch_degrees);
    m->pitch.value = r.pitch_degrees * deg;
    m->init_turn_rates();
    // The mode holds the angle in radians, while the rows give degrees.
    EXPECT_NEAR(m->turn_angle_a / deg, r.angle_a_degrees, 1e-2f);
    EXPECT_NEAR(m->turn_rate_a2, r.rate_a2, 1e-2f);
  }
}

}  // namespace
