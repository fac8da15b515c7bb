/*
 * The tests link the hero's animation controller with those of two hostiles and check who counts
 * as the partner, where the camera may stand and how long the mode stays in control. Geometry is
 * tested by setting the mode's fields directly and calling one step; the hold and the hand-over
 * back to the chase mode run through the hero camera's chooser.
 */
#include "hero/cameras/modes/chase/sync_attack_camera_mode.h"

#include <gtest/gtest.h>

#include <cmath>

#include "anim/controller/animation_controller.h"
#include "entity/actor/actor.h"
#include "hero/cameras/modes/chase/camera_modes_test_support.h"

namespace {

constexpr float frame = 1.0f / 30.0f;
constexpr float deg = 0.017453292f;

// The hero, two hostiles and their animation controllers, which the tests
// link as a synchronised animation.
class SyncAttackCameraMode : public camera_modes_test::scene {
 protected:
  // Every actor gets a controller handle owned by the fixture, and its own pointer is saved so
  // that TearDown can put it back.
  void SetUp() override {
    scene::SetUp();
    actors[0] = hero->entity;
    actors[1] = hostile(0);
    actors[2] = hostile(1);
    for (int i = 0; i < 3; ++i) {
      saved[i] = actors[i]->anim_controller;
      handles[i].create(actors[i], nullptr, 0);
      actors[i]->anim_controller = &handles[i];
    }
    m = mode<camera_mode_sync_attack>(camera_mode_id_sync_attack);
    ASSERT_NE(m, nullptr);
  }
  void TearDown() override {
    // All links are cut before any handle is released, so no handle is released while another
    // still names it as master.
    for (int i = 0; i < 3; ++i) handles[i].set_sync_master(nullptr, 0);
    for (int i = 0; i < 3; ++i) {
      handles[i].release();
      actors[i]->anim_controller = saved[i];
    }
    scene::TearDown();
  }
  // Sets the flag alone, without linking a controller, which allows a synchronised animation that
  // has no partner.
  void set_sync_flag(bool on) {
    if (on)
      hero->entity->flags2 |= entity_base::flags2_animation_driven;
    else
      hero->entity->flags2 &= ~entity_base::flags2_animation_driven;
  }
  bool claims(bool is_current) { return m->wants_control(pi(), is_current); }

  // Index 0 is the hero, 1 is hostile 0 and 2 is hostile 1; the handles and saved pointers use the
  // same order.
  actor* actors[3] = {};
  animation_controller_handle handles[3] = {};
  animation_controller_handle* saved[3] = {};
  camera_mode_sync_attack* m = nullptr;
};

TEST_F(SyncAttackCameraMode, ThePartnerIsTheMastersOwnerElseTheFirstSlavesOwner) {
  // The hero leads hostile 1.
  handles[2].set_sync_master(&handles[0], 0);
  EXPECT_EQ(m->find_partner(), hostile(1)->handle);
  // He also follows hostile 0: the master wins even with a slave.
  handles[0].set_sync_master(&handles[1], 0);
  EXPECT_EQ(m->find_partner(), hostile(0)->handle);
  handles[0].set_sync_master(nullptr, 0);
  handles[2].set_sync_master(nullptr, 0);
  EXPECT_EQ(m->find_partner(), 0u) << "no link, no partner";
}

TEST_F(SyncAttackCameraMode, TheViewAngleLimitKeepsTheCameraInsideTheBandElseSeesThePointAtItsEdge) {
  // The hero's tracked point is the origin of the angle, and the view runs along z, so the
  // expected positions can be worked out by hand.
  combat_target_list::instance().tracked_point = vector3d{0.0f, 1.0f, 0.0f};
  m->direction = vector3d{0.0f, 0.0f, 1.0f};
  m->camera_position = vector3d{0.3f, 2.0f, -6.0f};
  // 10 degrees off the view: inside 5..15, the camera stays.
  const vector3d inside{5.0f * std::sin(10.0f * deg), 1.0f, 5.0f * std::cos(10.0f * deg)};
  const vector3d e = m->limit_view_angle(inside, 5.0f, 15.0f);
  EXPECT_FLOAT_EQ(e.x, 0.3f);
  EXPECT_FLOAT_EQ(e.z, -6.0f);
  // Level with the hero and 1 to his side: seen at 15 degrees from
  // 1 / tan 15 behind him.
  const vector3d beside = m->limit_view_angle(vector3d{1.0f, 1.0f, 0.0f}, 5.0f, 15.0f);
  EXPECT_NEAR(beside.x, 0.0f, 1e-5f);
  EXPECT_NEAR(beside.y, 1.0f, 1e-5f);
  EXPECT_NEAR(beside.z, -1.0f / std::tan(15.0f * deg), 1e-4f);
  EXPECT_NEAR(beside.z, -3.732f, 1e-3f);
  // Nearly straight ahead (2 degrees): moved out to 5 degrees, further off.
  const vector3d ahead{10.0f * std::sin(2.0f * deg), 1.0f, 10.0f * std::cos(2.0f * deg)};
  // The point lies 0.349 off the view line, and 0.349 / tan 5 is about 3.99. The result is
  // therefore about 4 short of the point, at z near 6.0 on the line.
  const vector3d out = m->limit_view_angle(ahead, 5.0f, 15.0f);
  const vector3d seen = vector3d_sub(ahead, out);
  EXPECT_NEAR(std::atan2(seen.x, seen.z) / deg, 5.0f, 1e-3f);
  EXPECT_NEAR(out.x, 0.0f, 1e-5f) << "on the view line through the hero";
}

TEST_F(SyncAttackCameraMode, TheDistanceBandFollowsTheLimitedCameraBetweenThreeAndNine) {
  struct row {
    float camera_distance;  // from look_at, the partner inside the band
    float near_d, far_d;
  };
  // The partner sits at 10 degrees, inside the band, so the limit returns the camera position and
  // the row's distance is what gets clamped: 1 becomes 3, 6 stays and 20 becomes 9.
  for (const row& r : {row{1.0f, 2.75f, 3.25f}, row{6.0f, 5.75f, 6.25f}, row{20.0f, 8.75f, 9.25f}}) {
    SCOPED_TRACE(r.camera_distance);
    combat_target_list::instance().tracked_point = vector3d{0.0f, 1.0f, 0.0f};
    m->direction = vector3d{0.0f, 0.0f, 1.0f};
    m->look_at = vector3d{0.0f, 1.5f, 0.0f};
    m->camera_position = vector3d{0.0f, 1.5f, -r.camera_distance};
    // Set by hand because frame_begin, which normally fills it in, is not run here.
    m->partner_position = vector3d{5.0f * std::sin(10.0f * deg), 1.0f, 5.0f * std::cos(10.0f * deg)};
    m->compute_distances();
    EXPECT_NEAR(m->min_distance.target, r.near_d, 1e-5f);
    EXPECT_NEAR(m->max_distance.target, r.far_d, 1e-5f);
  }
}

TEST_F(SyncAttackCameraMode, TheModeHoldsForAFractionOfASecondAfterTheSynchronisationEnds) {
  EXPECT_FALSE(claims(false)) << "no synchronised animation, no hold yet";
  // Following hostile 0 raises the hero's synchronised-animation flag.
  handles[0].set_sync_master(&handles[1], 0);
  ASSERT_TRUE(hero_in_sync_animation(hero->entity));
  EXPECT_TRUE(claims(false));
  hero_cam->choose_mode();
  hero_cam->apply_pending_mode();
  hero_cam->choose_mode();
  hero_cam->apply_pending_mode();
  ASSERT_EQ(hero_cam->current_mode, m);
  EXPECT_EQ(m->partner, hostile(0)->handle);
  EXPECT_FLOAT_EQ(m->hold_time, 0.15f);
  // While the flag is up the hold is not counted.
  for (int i = 0; i < 10; ++i) m->frame_advance(frame);
  // Ten frames are 0.33 s, more than twice the hold, so a countdown that ran with the flag up
  // would show.
  EXPECT_FLOAT_EQ(m->hold_time, 0.15f);
  handles[0].set_sync_master(nullptr, 0);
  ASSERT_FALSE(hero_in_sync_animation(hero->entity));
  // Four frames use up 0.133 s of the 0.15 s; the fifth makes 0.167 s and ends the hold.
  for (int i = 0; i < 4; ++i) m->frame_advance(frame);
  EXPECT_TRUE(claims(true)) << "0.13 s of 0.15 s held";
  m->frame_advance(frame);
  EXPECT_FALSE(claims(true));
  hero_cam->choose_mode();
  hero_cam->apply_pending_mode();
  EXPECT_EQ(hero_cam->current_mode->get_mode_id(), camera_mode_id_chase);
}

// With the flag up but no link, activation finds nobody and its own frame_begin already ends the
// hold. Only the flag then keeps the mode, so it lets go as soon as the flag drops.
TEST_F(SyncAttackCameraMode, WithoutAPartnerTheHoldEndsAtOnceAndAPointAheadIsFramed) {
  set_sync_flag(true);
  m->activate(nullptr);
  EXPECT_EQ(m->partner, 0u);
  EXPECT_FLOAT_EQ(m->hold_time, 0.0f);
  const vector3d& p = m->partner_position;
  EXPECT_GT(p.z, 1.0f - 1e-3f) << "one unit ahead of the tracked point along the camera's forward axis";
  EXPECT_TRUE(claims(true)) << "the flag still keeps it";
  set_sync_flag(false);
  EXPECT_FALSE(claims(true));
}

// The flag stays up throughout and each obstacle is removed before the next is raised, so every
// refusal has a single cause. The final claim shows that nothing else was in the way.
TEST_F(SyncAttackCameraMode, TheHintsAndTheHeroCamerasHoldKeepItOut) {
  set_sync_flag(true);
  pi()->set_cam_ignore_sync(true);
  EXPECT_FALSE(claims(false)) << "a move that ignores the synchronisation";
  pi()->set_cam_ignore_sync(false);
  pi()->set_cam_use_hero_only(true);
  EXPECT_FALSE(claims(false));
  pi()->set_cam_use_hero_only(false);
  hero_cam->set_hold(false);
  EXPECT_FALSE(claims(false)) << "a jump hold runs";
  hero_cam->set_hold(true);
  EXPECT_TRUE(claims(false));
}

TEST_F(SyncAttackCameraMode, AFrameWithThePartnerFramesBothAndTurnsTowardTheAimPoint) {
  put(hostile(0), vector3d{3.0f, 0.0f, 4.0f});
  handles[0].set_sync_master(&handles[1], 0);
  // Raised explicitly as well, so the test does not depend on the link to set the flag.
  set_sync_flag(true);
  m->activate(nullptr);
  ASSERT_TRUE(m->partner_resolves());
  vector3d at;
  hostile(0)->get_abs_position(at);
  EXPECT_FLOAT_EQ(m->partner_position.x, at.x);
  EXPECT_GT(m->aim_x, 0.0f) << "the partner stands to the right of the hero";
  const vector3d before = m->direction;
  for (int i = 0; i < 10; ++i) m->frame_advance(frame);
  // Both directions are compared with the same final line to the aim point; the larger dot product
  // is the smaller angle.
  const vector3d to_aim = vector3d_unit(vector3d_sub(m->aim_point, m->camera_position));
  EXPECT_GT(vector3d_dot(vector3d_unit(m->direction), to_aim), vector3d_dot(vector3d_unit(before), to_aim))
      << "the view turns toward the aim point";
  EXPECT_FLOAT_EQ(m->fov_scale.stiffness, 100.0f);
  // These are the outermost targets the clamp allows: 3 - 0.25 and 9 + 0.25.
  EXPECT_GE(m->min_distance.target, 2.75f);
  EXPECT_LE(m->max_distance.target, 9.25f);
}

}  // namespace
