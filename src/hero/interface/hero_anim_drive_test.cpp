/*
 * Checks the run speed, turn and look rules first as plain functions on hand-computed numbers,
 * then the interface's own update steps on a kit hero. The fixture gives that hero a capsule
 * updater and a stick the tests can set. Where animation parameters matter, a scripted system
 * supplies them and records the writes. Tests that change state set both state ids by hand, since
 * calling a single step does not advance them.
 */
#include "hero/interface/hero_anim_drive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/cameras/game_axis.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "physics/collision/entities/capsule_updater.h"

namespace {

// With identity, his side axis is +x, his forward axis +z and his position the origin, so expected
// angles can be read off the input vector.
matrix4x4 facing_z() {
  matrix4x4 m;
  m.set_identity();
  return m;
}

// ---- run speed ----

TEST(HeroRunSpeed, TheForcedValueHoldsOnlyWhileTheStickIsOutOfTheCentre) {
  // The fields are forced, minimum, maximum; the two -1 values switch the bounds off so that only
  // the forced value acts.
  const hero_run_speed_overrides forced{0.7f, -1.0f, -1.0f};
  EXPECT_FLOAT_EQ(hero_run_speed(0.0f, forced), 0.0f);
  EXPECT_FLOAT_EQ(hero_run_speed(0.0001f, forced), 0.0001f) << "0.0001 is still the centre";
  EXPECT_FLOAT_EQ(hero_run_speed(0.2f, forced), 0.7f);
}

// The fourth row pins the order: a stick of 0.2 is forced to 0.9, passes the minimum of 0.3 and is
// cut to 0.5 by the maximum.
TEST(HeroRunSpeed, TheMinimumHoldsWithTheStickReleasedAndTheMaximumCaps) {
  const struct {
    float stick;
    hero_run_speed_overrides o;
    float expected;
  } rows[] = {
      {0.0f, {-1.0f, 0.3f, -1.0f}, 0.3f},  // released: the minimum still holds
      {0.6f, {-1.0f, 0.3f, -1.0f}, 0.6f},
      {0.9f, {-1.0f, -1.0f, 0.5f}, 0.5f},
      {0.2f, {0.9f, 0.3f, 0.5f}, 0.5f},   // forced, then bounded
      {0.4f, {-1.0f, -1.0f, -1.0f}, 0.4f},
  };
  for (const auto& r : rows) EXPECT_FLOAT_EQ(hero_run_speed(r.stick, r.o), r.expected) << r.stick;
}

TEST(HeroRunSpeed, DesiredSpeedLiesBetweenTheStatesVelocitiesAndIsZeroAtRest) {
  EXPECT_FLOAT_EQ(hero_desired_speed(0.0f, 2.0f, 8.0f), 0.0f);
  // Half of 2 plus half of 8 is 5; the case of 0 above it shows that rest does not give the
  // minimum velocity of 2.
  EXPECT_FLOAT_EQ(hero_desired_speed(0.5f, 2.0f, 8.0f), 5.0f);
  EXPECT_FLOAT_EQ(hero_desired_speed(1.0f, 2.0f, 8.0f), 8.0f);
}

// ---- turn and look ----

TEST(HeroTurn, AtRestTheTurnAmountIsExactlyHalfAndTheSpringSettlesThere) {
  const matrix4x4 hero = facing_z();
  // The input points fully to the right, yet 0.09 is under the 0.1 threshold, so the result is
  // exact and compared without tolerance.
  EXPECT_EQ(hero_turn_amount(0.09f, vector3d{1, 0, 0}, hero, true), 0.5f);
  float_spring s;
  // Starting at 0.9 with no reset pending makes the spring travel to 0.5; the 300 steps below
  // cover ten seconds.
  s.value = s.target = 0.9f;
  s.reset_pending = 0;
  float v = 0.0f;
  for (int i = 0; i < 300; ++i) v = hero_turn_spring_step(s, 1.0f / 30.0f, hero_turn_amount(0.0f, {}, hero, false));
  EXPECT_NEAR(v, 0.5f, 1e-4f);
  EXPECT_FLOAT_EQ(s.stiffness, 70.0f);
  EXPECT_FLOAT_EQ(s.damping, 10.0f);
  EXPECT_FLOAT_EQ(s.friction, 10.0f);
}

TEST(HeroTurn, TheInputsSideSignsTheAngleAndStandingReshapesIt) {
  const matrix4x4 hero = facing_z();  // side axis +x
  // 90 degrees to the right: t = 0.5; standing: sqrt(0.5) * 100/60 > 1, clamped.
  EXPECT_FLOAT_EQ(hero_turn_amount(1.0f, vector3d{1, 0, 0}, hero, false), 0.75f);
  // Ninety degrees to the left is t = -0.5, and (-0.5 + 1) / 2 gives 0.25, the mirror of 0.75 on
  // the right.
  EXPECT_FLOAT_EQ(hero_turn_amount(1.0f, vector3d{-1, 0, 0}, hero, false), 0.25f);
  EXPECT_FLOAT_EQ(hero_turn_amount(1.0f, vector3d{1, 0, 0}, hero, true), 1.0f);
  // 18 degrees to the left: t = -0.1, standing -sqrt(0.1) * 100/60.
  const vector3d left18{-std::sin(0.1f * 3.14159265f), 0.0f, std::cos(0.1f * 3.14159265f)};
  // The root of 0.1 times 100/60 is about 0.527, so the expected amount is about 0.236; unreshaped
  // it would be 0.45.
  EXPECT_NEAR(hero_turn_amount(1.0f, left18, hero, true), (1.0f - std::sqrt(0.1f) * (100.0f / 60.0f)) * 0.5f, 1e-4f);
  EXPECT_NEAR(hero_look_amount(vector3d{0, 0, 1}, hero), 0.5f, 1e-6f);
  EXPECT_NEAR(hero_look_amount(vector3d{-1, 0, 0}, hero), 0.25f, 1e-5f);
}

TEST(HeroLook, WithTheTurnLoopAJumpFrom095To005GoesUpThroughOneAndWraps) {
  float_spring looped;
  looped.value = looped.target = 0.95f;
  looped.reset_pending = 0;
  // Copied before any step, so the spring without the loop starts from the same 0.95.
  float_spring plain = looped;
  bool wrapped = false;
  float last = looped.value;
  for (int i = 0; i < 60; ++i) {
    const float v = hero_look_spring_step(looped, 1.0f / 30.0f, 0.05f, true);
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    // Only a drop of more than half the range counts as the wrap; an ordinary step down would not
    // set it.
    if (v < last - 0.5f) wrapped = true;  // passed 1.0 and came back in at 0
    if (!wrapped) {
      EXPECT_GE(v, 0.95f) << "never sweeps down toward 0.05 " << i;
    }
    last = v;
  }
  EXPECT_TRUE(wrapped);
  // The looser tolerance allows for the two seconds of stepping, in which the spring comes close
  // to 0.05 without having to land on it.
  EXPECT_NEAR(looped.value, 0.05f, 0.01f);
  EXPECT_EQ(looped.reset_pending, 0);
  // Without the loop the spring sweeps down.
  EXPECT_LT(hero_look_spring_step(plain, 1.0f / 30.0f, 0.05f, false), 0.95f);
}

// ---- the interface's own steps on the kit hero ----

class HeroAnimDrive : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_kit_bind_classes();
  }
  // The hero is borrowing things here: the updater made by the fixture, the fixture's stick, and
  // perhaps a scripted system local to a test that has already ended. All are detached before the
  // hero is destroyed, while his pointers can still be reached.
  void TearDown() override {
    if (hero != nullptr && hero->entity != nullptr) {
      capsule_updater_free(hero->entity->capsule_updater);
      hero->entity->capsule_updater = nullptr;
      if (hero->als != nullptr) hero->als->system = nullptr;
      if (hero->player != nullptr) hero->player->axis_controls[0] = saved_stick;
    }
    hero.reset();
    world_fixture::TearDown();
  }
  quellan_dvx_player_interface& make(test_hero_options o = {}) {
    hero = make_test_hero(o);
    EXPECT_NE(hero->player, nullptr);
    // The kit hero must come without an updater, because the fixture puts its own in that place
    // and frees it in TearDown.
    EXPECT_EQ(hero->entity->capsule_updater, nullptr);
    hero->entity->capsule_updater = capsule_updater_create(hero->entity, nullptr);
    // Kept so that TearDown can give the player his own stick back; the fixture's stick is a
    // member and not his to hold.
    saved_stick = hero->player->axis_controls[0];
    hero->player->axis_controls[0] = &stick;
    return *hero->player;
  }
  capsule_updater& capsule() { return *hero->entity->capsule_updater; }

  std::unique_ptr<test_hero> hero;
  player_axis_control stick;
  player_axis_control* saved_stick = nullptr;
};

TEST_F(HeroAnimDrive, AChangeIntoCrawlRebuildsTheCapsuleOnceOnItsFirstFrame) {
  quellan_dvx_player_interface& pi = make();
  // Differing ids are what makes the step rebuild the lists; with equal ones the capsule would
  // stay as created.
  pi.last_frame_state_id = hero_state_standing;
  pi.state_id = hero_state_crawl;
  pi.update_collision_capsule(1.0f / 30.0f);
  capsule_updater& u = capsule();
  EXPECT_EQ(u.mode, 4);
  const int16_t a[] = {hero->member("BIP01 SPINE2"), hero->member("BIP01 NECK"), capsule_bone_end};
  // The updater scales each end's weights to a sum of 1 when it fits the
  // capsule; the end mark keeps its own.
  const float aw[] = {0.5f, 0.5f, 0.5f};
  // The third place is the end mark. Crawl's two weights of 1 become 0.5 each, and the mark's 0.5
  // is its own end weight, not a share of the sum.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(u.bone_index[0][i], a[i]) << i;
    EXPECT_FLOAT_EQ(u.bone_weight[0][i], aw[i]) << i;
  }
  const int16_t b[] = {hero->member("BIP01 L FOOT"), hero->member("BIP01 R FOOT"), hero->member("BIP01 PELVIS"),
                       capsule_bone_end};
  // The foot, foot and pelvis weights of 0.25, 0.25 and 1 add up to 1.5, which gives about 0.167,
  // 0.167 and 0.667.
  const float bw[] = {0.25f / 1.5f, 0.25f / 1.5f, 1.0f / 1.5f, 0.5f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(u.bone_index[1][i], b[i]) << i;
    EXPECT_FLOAT_EQ(u.bone_weight[1][i], bw[i]) << i;
  }
  EXPECT_FLOAT_EQ(u.fitted_radius, 0.25f);

  // The base frame has taken the state as the frame's; staying in crawl
  // leaves the lists as they are.
  pi.last_frame_state_id = hero_state_crawl;
  // A radius no layout uses serves as a marker: a second rebuild would put 0.25 back over it.
  u.fitted_radius = 9.0f;
  pi.update_collision_capsule(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(u.fitted_radius, 9.0f);
}

TEST_F(HeroAnimDrive, EachStateGetsItsEndsAndRadius) {
  const struct {
    int32_t state;
    const char* first_a;
    float radius;
  } rows[] = {{hero_state_wall_plant, "BIP01 SPINE2", 0.35f}, {hero_state_standing, "BIP01 SPINE2", 0.5f}};
  quellan_dvx_player_interface& pi = make();
  // The order of rows matters for the check after the loop. Wallplant fills two places of end A,
  // and standing has only one bone, so its end mark must replace the second entry left by
  // wallplant.
  for (const auto& r : rows) {
    // Set again for each row so that the step sees a change of state every time.
    pi.last_frame_state_id = hero_state_none;
    pi.state_id = r.state;
    pi.update_collision_capsule(1.0f / 30.0f);
    EXPECT_FLOAT_EQ(capsule().fitted_radius, r.radius) << r.state;
    EXPECT_EQ(capsule().bone_index[0][0], hero->member(r.first_a)) << r.state;
  }
  // Standing: one bone at end A, then the end mark.
  EXPECT_EQ(capsule().bone_index[0][1], capsule_bone_end);
  EXPECT_EQ(capsule().bone_index[1][0], hero->member("BIP01 L CALF"));
}

TEST_F(HeroAnimDrive, ABoneTheSkeletonLacksIsLeftOutRatherThanEndingTheList) {
  test_hero_options o;
  o.rig.omit = {"BIP01 NECK"};
  quellan_dvx_player_interface& pi = make(o);
  // Confirms that the bone is really absent; this answer written into the list would be taken for
  // its end.
  ASSERT_EQ(hero->entity->find_member_index(compute_string_hash("BIP01 NECK")), -2);
  pi.last_frame_state_id = hero_state_standing;
  pi.state_id = hero_state_crawl;
  pi.update_collision_capsule(1.0f / 30.0f);
  EXPECT_EQ(capsule().bone_index[0][0], hero->member("BIP01 SPINE2"));
  // The mark moves up to place 1, where the neck would have been, and brings the layout's end
  // weight of 0.5 with it. End B has all its bones and keeps the pelvis in place 2.
  EXPECT_EQ(capsule().bone_index[0][1], capsule_bone_end);
  EXPECT_FLOAT_EQ(capsule().bone_weight[0][1], 0.5f);
  EXPECT_EQ(capsule().bone_index[1][2], hero->member("BIP01 PELVIS"));
}

TEST_F(HeroAnimDrive, AnEndWithoutAnyOfItsBonesKeepsThePreviousCapsule) {
  test_hero_options o;
  // Crawl's end A uses only SPINE2 and the neck, so nothing is found for it, while end B still has
  // its feet and pelvis. The rebuild needs both ends and is skipped as a whole.
  o.rig.omit = {"BIP01 SPINE2"};  // and the neck and head above it
  quellan_dvx_player_interface& pi = make(o);
  capsule_updater& u = capsule();
  // Bone 3 and the radius of 0.6 stand for an earlier capsule; crawl would have written a radius
  // of 0.25.
  u.set_end_bone_a(0, 3, 1.0f);
  u.set_end_bone_a(1, capsule_bone_end, 0.5f);
  u.set_fitted_radius(0.6f);
  pi.last_frame_state_id = hero_state_standing;
  pi.state_id = hero_state_crawl;
  pi.update_collision_capsule(1.0f / 30.0f);
  EXPECT_EQ(u.bone_index[0][0], 3);
  EXPECT_EQ(u.bone_index[0][1], capsule_bone_end);
  EXPECT_FLOAT_EQ(u.fitted_radius, 0.6f);
}

TEST_F(HeroAnimDrive, InACrawlTransitionTheCapsuleIsTheFixedLowOne) {
  quellan_dvx_player_interface& pi = make();
  // Equal ids keep the bone lists from being rebuilt, so what changes here comes from the
  // transition branch alone.
  pi.state_id = pi.last_frame_state_id = hero_state_crawl;
  pi.set_mode_flags(true, true);
  pi.update_collision_capsule(1.0f / 30.0f);
  // The step sets mode 4 first and the transition then replaces it with 3, so this also checks
  // their order.
  EXPECT_EQ(capsule().mode, 3);
  EXPECT_FLOAT_EQ(capsule().shapes[1].end_b[0], -0.4f);
  EXPECT_FLOAT_EQ(capsule().shapes[1].end_a[2], 0.2f);
  EXPECT_FLOAT_EQ(capsule().shapes[1].radius, 0.3f);
  // Mode 2 is the capsule's own: the hero leaves it alone.
  capsule().mode = 2;
  // The transition flags are still on, so without the early return for mode 2 this call would set
  // mode 3 again.
  pi.update_collision_capsule(1.0f / 30.0f);
  EXPECT_EQ(capsule().mode, 2);
}

TEST_F(HeroAnimDrive, TheRunSpeedFollowsTheStickAndTheStatesVelocitiesIntoDesiredSpeed) {
  quellan_dvx_player_interface& pi = make();
  ASSERT_NE(hero->als, nullptr);
  als_stand_in::scripted_system als;
  // The system is local to the test; TearDown clears the pointer before the hero goes.
  hero->als->system = &als.system;
  als.base.floats[compute_string_hash("min_velocity")] = 2.0f;
  als.base.floats[compute_string_hash("max_velocity")] = 8.0f;
  als.base.floats[compute_string_hash("force_run_speed_pct_min")] = 0.3f;
  stick.magnitude = 0.0f;
  pi.update_run_speed(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(pi.run_speed_pct, 0.3f) << "the minimum holds with the stick released";
  ASSERT_FALSE(als.base.float_writes.empty());
  EXPECT_EQ(als.base.float_writes.back().first, static_cast<uint32_t>(als_param_id::DESIRED_SPEED));
  // The released stick is raised to the minimum of 0.3, so the speed written is 1.4 + 2.4 = 3.8.
  EXPECT_FLOAT_EQ(als.base.float_writes.back().second, 0.7f * 2.0f + 0.3f * 8.0f);

  // A setter's value stands for one frame.
  pi.set_run_speed_pct(0.9f);
  stick.magnitude = 0.5f;
  // This call only uses up the setter's flag. The next one reads the stick, and its 0.5 stands
  // because it is above the minimum of 0.3.
  pi.update_run_speed(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(pi.run_speed_pct, 0.9f);
  pi.update_run_speed(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(pi.run_speed_pct, 0.5f);

  // Without both velocities DESIRED_SPEED is left alone.
  als.base.floats.erase(compute_string_hash("max_velocity"));
  // Emptied first so that the earlier DESIRED_SPEED writes cannot hide a new one.
  als.base.float_writes.clear();
  pi.update_run_speed(1.0f / 30.0f);
  EXPECT_TRUE(als.base.float_writes.empty());
}

TEST_F(HeroAnimDrive, TheAnimationsIntsOverrideTheBlendAmountsAndDriveTheCameraHints) {
  quellan_dvx_player_interface& pi = make();
  als_stand_in::scripted_system als;
  hero->als->system = &als.system;
  stick.magnitude = 1.0f;
  stick.ground_direction = vector3d{1, 0, 0};
  pi.turn_spring().reset_pending = 1;
  pi.update_look_and_turn(1.0f / 30.0f);
  // One update makes exactly two float writes, turn before look, which is why the checks can go by
  // index.
  ASSERT_EQ(als.base.float_writes.size(), 2u);
  EXPECT_EQ(als.base.float_writes[0].first, static_cast<uint32_t>(als_param_id::META_LINEAR_BLEND_AMOUNT_2));
  EXPECT_GT(als.base.float_writes[0].second, 0.5f) << "the stick points to the hero's right";
  EXPECT_EQ(als.base.float_writes[1].first, static_cast<uint32_t>(als_param_id::META_LINEAR_BLEND_AMOUNT_3));
  EXPECT_FLOAT_EQ(als.base.float_writes[1].second, 0.5f) << "no target";

  als.base.ints[compute_string_hash("meta_type_accel")] = 1;
  // With a reset pending the spring takes its amount at once, so one update is enough to show the
  // centred turn as exactly 0.5.
  pi.turn_spring().reset_pending = 1;
  als.base.float_writes.clear();
  pi.update_look_and_turn(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(als.base.float_writes[0].second, 0.5f);

  // The value 2 shows that a hint is on for any non-zero number, not just 1.
  als.base.ints[compute_string_hash("cam_use_anchor")] = 2;
  pi.state_id = hero_state_standing;
  pi.update_camera_hints();
  EXPECT_TRUE(pi.get_cam_use_anchor());
  EXPECT_FALSE(pi.get_cam_use_midpoint());
  // Combat keeps the hints.
  als.base.ints.erase(compute_string_hash("cam_use_anchor"));
  // The parameter is gone by now, so an update outside combat would switch the anchor hint off; in
  // combat it stays until clear_cam_hints.
  pi.state_id = hero_state_combat;
  pi.update_camera_hints();
  EXPECT_TRUE(pi.get_cam_use_anchor());
  pi.clear_cam_hints();
  EXPECT_FALSE(pi.get_cam_use_anchor());

  EXPECT_FALSE(pi.has_wall_explode_recovery());
  als.base.ints[compute_string_hash("wall_explode_recovery")] = 1;
  EXPECT_TRUE(pi.has_wall_explode_recovery());
}

}  // namespace

namespace {

// The service installed below is a lambda without captures, so it reaches the test's local list
// through this pointer.
std::vector<int32_t>* g_look_modes = nullptr;

TEST_F(HeroAnimDrive, ARememberedOpponentsHeadHighAndNearIsLookedUpAtTheLockOnTargetPlainly) {
  quellan_dvx_player_interface& pi = make();
  test_hero_options other;
  other.id = 0x4E51;
  // Two units ahead of the hero at the origin, inside the limit of 4 for looking up.
  other.position = {0.0f, 0.0f, 2.0f};
  std::unique_ptr<test_hero> target = make_test_hero(other);
  ASSERT_NE(target->entity, nullptr);
  ASSERT_GT(target->bind_position("BIP01 HEAD").y, 1.4f) << "the kit's head stands above 1.4";
  std::vector<int32_t> modes;
  g_look_modes = &modes;
  // Starts from the services already in place and replaces only the look mode, leaving the others
  // as they were.
  hero_world_services s = hero_world();
  s.set_look_mode = [](ai_core*, int32_t mode) { g_look_modes->push_back(mode); };
  scoped_install<hero_world_services> looks(hero_world, s);

  pi.update_look_and_turn(1.0f / 30.0f);
  pi.near_opponent = target->entity->handle;
  pi.update_look_and_turn(1.0f / 30.0f);
  // At 6 away the squared distance is about 36, over the limit of 16, so the same high head gets
  // the plain look.
  target->entity->world_po->m[3][2] = 6.0f;  // now 6 away
  pi.update_look_and_turn(1.0f / 30.0f);
  target->entity->world_po->m[3][2] = 2.0f;
  // Back at 2 away the head would again be looked up at as a remembered opponent's; as the lock-on
  // target, tried first, it gets the plain mode.
  pi.set_current_target(target->entity->handle);
  pi.update_look_and_turn(1.0f / 30.0f);
  const std::vector<int32_t> expected{hero_look_mode_none, hero_look_mode_up, hero_look_mode_at, hero_look_mode_at};
  EXPECT_EQ(modes, expected);
  // The fixture's hero outlives this local target, so his handles to it are cleared before it
  // goes.
  pi.set_current_target(0);
  pi.near_opponent = 0;
  g_look_modes = nullptr;
}

}  // namespace
