#include "anim/ik/crawl/crawl_ik_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "anim/ik/crawl/crawl_ik_state.h"
#include "anim/ik/crawl/crawl_ik_test_support.h"
#include "anim/ik/crawl/crawl_surface_probes.h"
#include "anim/ik/crawl/crawl_world_test_support.h"
#include "anim/ik/crawl/surface_field.h"

namespace {

using namespace crawl_ik_test;

constexpr float pi = 3.14159265f;
const vector3d Y(0, 1, 0);

const char* const limb_ends[4] = {"BIP01 L HAND", "BIP01 R HAND", "BIP01 L FOOT", "BIP01 R FOOT"};
const char* const limb_roots[4] = {"BIP01 L UPPERARM", "BIP01 R UPPERARM", "BIP01 L THIGH", "BIP01 R THIGH"};
const char* const spine[5] = {"BIP01 SPINE", "BIP01 SPINE1", "BIP01 SPINE2", "BIP01 NECK", "BIP01 HEAD"};

// Hands reaching forward (local z 0.2) so that the reach matters.
biped_rig_options reaching_hands() {
  return {.place = {{"BIP01 L FOREARM", {0.2f, 0, 0.2f}}, {"BIP01 R FOREARM", {-0.2f, 0, 0.2f}}}};
}

class crawl_ik_pass_test : public crawler_fixture {
 protected:
  void SetUp() override {
    crawler_fixture::SetUp();
    world_.emplace();
    std::memset(static_cast<void*>(&crawl_ik.previous_pose), 0, sizeof crawl_ik.previous_pose);
    crawl_ik.previous_pose_valid = false;
    forget_field();
  }
  void TearDown() override {
    als_game_source().list_free(&crawl_ik.query);
    crawl_ik.surface = nullptr;
    crawl_ik.crawler = nullptr;
    forget_field();
    world_.reset();
    crawler_fixture::TearDown();
  }

  plane_world& world() { return *world_; }
  // The field's samples belong to the world they were taken in.
  static void forget_field() {
    crawl_ik_lock_guard lock;
    surface_distance_cache_trim(true);
  }

  // The crawler sits on the body frame (forward, up, position) over the
  // world as it now is: its entity on the frame's point, its bones as
  // animated in the buffer, this frame's limb pose captured and the geometry
  // around the point gathered, as the frame's preparation leaves them.
  void crawl_on(const vector3d& forward, const vector3d& up, const vector3d& position, float floor_offset = 0.0f) {
    place(forward, up, position);
    frame_ = {position, up, forward, 0.4f, 0.4f, g_};
    crawl_ik.surface = &frame_;
    crawl_ik.disabled = 0;
    crawl_ik.crawler = g_;
    als_game_source().list_free(&crawl_ik.query);
    forget_field();
    crawl_ik.query = crawl_query_build(position, crawl_gather_radius, g_);
    crawl_ik.surface_frame_matrix.set_from_facing_up(forward, up, {0, 0, 0});
    matrix4x4 inverse;
    matrix4x4_orthonormal_inverse(inverse, *g_->world_po);
    crawl_limb_pose& b = crawl_ik.current_pose;
    for (int i = 0; i < 4; ++i) {
      matrix4x4 m;
      g_->get_member_abs_po(bone(limb_ends[i]), m);
      b.limb_world_positions[i] = po_position(m);
      matrix4x4_multiply(b.limb_matrices[i], m, inverse);
      b.limb_local_positions[i] = po_position(b.limb_matrices[i]);
    }
    b.floor_offset = floor_offset;
    reload_buffer();
  }
  // Each frame's move copies the animated bones afresh.
  void reload_buffer() {
    std::memcpy(crawl_ik.bone_buffer, g_->bone_matrices.data, g_->bone_matrices.count * sizeof(matrix4x4));
  }
  void run() {
    spin_lock_acquire(&crawl_ik.crawl_ik_lock);
    crawl_ik_job();
    EXPECT_EQ(crawl_ik.crawl_ik_lock, 0u);
    bones.assign(crawl_ik.bone_buffer, crawl_ik.bone_buffer + g_->bone_matrices.count);
  }

  std::optional<plane_world> world_;
  crawl_surface_frame frame_{};
};

TEST_F(crawl_ik_pass_test, disabled_or_without_a_surface_it_leaves_the_pose_as_animated) {
  ASSERT_NE(load(), nullptr);
  world().add(Y, {0, 0, 0});
  for (int disabled : {1, 0}) {
    crawl_on({0, 0, 1}, {0, 1, 0}, {0, 0.4f, 0});
    crawl_ik.disabled = disabled;
    if (disabled == 0) crawl_ik.surface = nullptr;
    run();
    EXPECT_EQ(0, std::memcmp(crawl_ik.bone_buffer, g_->bone_matrices.data,
                             g_->bone_matrices.count * sizeof(matrix4x4)));
    EXPECT_FALSE(crawl_ik.previous_pose_valid);
    for (const vector3d& t : crawl_ik.previous_pose.targets) expect_near(t, {0, 0, 0}, 0.0f);
  }
}

// (body frame → the limbs' targets and their solved bones) over flat
// surfaces: the spine stays; hands at the capped height 0.3 above their
// surface, stepped sideways and forward by their animated offsets; feet
// under their animated places.
TEST_F(crawl_ik_pass_test, flat_floor_wall_and_ceiling_give_limb_targets_and_reaching_limbs) {
  struct surface_case {
    const char* what;
    vector3d forward, up, position;
  };
  const surface_case cases[] = {
      {"floor", {0, 0, 1}, {0, 1, 0}, {0, 0.4f, 0}},
      {"wall", {0, 1, 0}, {0, 0, -1}, {1, 2, 3}},
      {"ceiling", {1, 0, 0}, {0, -1, 0}, {-2, 5, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(load(reaching_hands()), nullptr);
    world().planes.clear();
    world().add(c.up, v3_sub(c.position, v3_scale(c.up, 0.4f)));
    crawl_on(c.forward, c.up, c.position);
    std::vector<matrix4x4> spine_before;
    for (const char* name : spine) spine_before.push_back(po(name));
    const vector3d side = v3_cross(c.up, c.forward);
    vector3d feet[2] = {at("BIP01 L FOOT"), at("BIP01 R FOOT")};
    run();

    for (int k = 0; k < 5; ++k)
      for (int row = 0; row < 4; ++row) expect_near(po_axis(po(spine[k]), row), po_axis(spine_before[k], row), 1e-5f);

    const crawl_limb_pose& b = crawl_ik.current_pose;
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(limb_ends[i]);
      const vector3d& l = b.limb_local_positions[i];
      const float height = std::min(l.y, 0.3f);
      vector3d expected = v3_add(c.position, v3_scale(c.up, height - 0.4f));
      if (i < 2) {
        expected = v3_add(expected, v3_add(v3_scale(c.forward, l.z), v3_scale(side, l.x)));
      } else {
        const vector3d g = v3_sub(feet[i - 2], c.position);
        expected = v3_add(expected, v3_sub(g, v3_scale(c.up, vector3d_dot(g, c.up))));
      }
      expect_near(crawl_ik.previous_pose.targets[i], expected, 1e-4f);
      // The limb reaches its target, or points straight at it.
      const vector3d root = at(limb_roots[i]), end = at(limb_ends[i]), t = expected;
      // (Beyond reach the limb stops 0.0001 short of straight.)
      EXPECT_LT(v3_cross(v3_sub(end, root), unit(v3_sub(t, root))).length(), 1e-2f);
      EXPECT_GT(vector3d_dot(v3_sub(end, root), v3_sub(t, root)), 0.0f);
    }
    // The hands lie on their target surfaces (here the body's).
    for (int i = 0; i < 2; ++i) expect_near(po_axis(po(limb_ends[i]), 1), c.up, 1e-3f);
    EXPECT_TRUE(crawl_ik.previous_pose_valid);
  }
}

TEST_F(crawl_ik_pass_test, a_foot_on_the_body_normal_is_not_walked_and_targets_the_lifted_point) {
  // The left leg hangs straight under the body's point.
  ASSERT_NE(load({.place = {{"BIP01 L THIGH", {0, -0.05f, 0}}}}), nullptr);
  const vector3d p(1, 0.4f, 2);
  world().add(Y, {0, 0, 0});
  crawl_on({0, 0, 1}, {0, 1, 0}, p, 0.1f);
  const vector3d right_foot = at("BIP01 R FOOT");
  run();
  // 0.08 of animated height plus 0.1 of floor offset, over the surface 0.4
  // below the body's point: the walk it is not given would have nowhere to
  // head.
  expect_near(crawl_ik.previous_pose.targets[2], v3_add(p, vector3d(0, 0.18f - 0.4f, 0)), 1e-5f);
  // The right foot is walked out to the floor under its animated place.
  const float height = std::min(crawl_ik.current_pose.limb_local_positions[3].y + 0.1f, 0.3f);
  expect_near(crawl_ik.previous_pose.targets[3], {right_foot.x, height, right_foot.z}, 1e-4f);
}

// A floor (top y = 0) that at z = edge turns by bend about the x axis: over
// a ledge and down a slope for a positive bend, up a ramp for a negative one.
void floor_bending_at(plane_world& world, float edge, float bend) {
  const vector3d at(0, 0, edge);
  const vector3d slope_normal(0, std::cos(bend), std::sin(bend));
  if (bend > 0.0f) {
    world.add_ledge(Y, slope_normal, at);
  } else {
    world.add(Y, at);
    if (bend < 0.0f) world.add(slope_normal, at);
  }
}

// The hands reach (times the reach scale) forward over the surface from
// their lifted places, keeping their heading, then sideways along the edge:
// each hand's target lies the scaled reach from its lifted place across the
// edge, and its sideways offset along it.
TEST_F(crawl_ik_pass_test, a_surface_falling_away_at_the_hands_reach_shortens_it) {
  struct reach_case {
    const char* what;
    float bend;
    float scale;
  };
  const reach_case cases[] = {
      {"flat", 0.0f, 1.0f},
      {"bends toward", -pi / 4, 1.0f},
      {"falls away by pi/16", pi / 16, 0.75f},
      {"falls away by pi/4", pi / 4, 0.5f},
      {"falls away by pi/3", pi / 3, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(load(reaching_hands()), nullptr);
    world().planes.clear();
    floor_bending_at(world(), 0.0f, c.bend);
    crawl_on({0, 0, 1}, {0, 1, 0}, {0, 0.4f, 0});
    run();
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(limb_ends[i]);
      const vector3d& l = crawl_ik.current_pose.limb_local_positions[i];
      ASSERT_GT(l.z, 0.1f);
      const vector3d t = crawl_ik.previous_pose.targets[i];
      const float lifted = std::min(l.y, 0.3f);
      EXPECT_NEAR(t.x, l.x, 1e-3f);
      EXPECT_NEAR(std::hypot(t.y - lifted, t.z), c.scale * l.z, 2e-3f);
    }
  }
}

TEST_F(crawl_ik_pass_test, the_spine_neck_and_head_share_the_pitch_of_the_surface_ahead) {
  ASSERT_NE(load(), nullptr);
  // The floor falls away by 0.3 ahead, well short of the head's reach.
  floor_bending_at(world(), 0.1f, 0.3f);
  crawl_on({0, 0, 1}, {0, 1, 0}, {0, 0.4f, 0});
  const matrix4x4 head = po("BIP01 HEAD");
  const vector3d head_position = at("BIP01 HEAD"), spine_position = at("BIP01 SPINE");
  run();
  // Five bones' turns add up to the whole pitch about the side axis, with
  // neither yaw nor roll.
  const float pitch = -signed_angle_about_axis({0, 0, 1}, {0, -std::sin(0.3f), std::cos(0.3f)}, {1, 0, 0});
  matrix4x4 r, expected;
  r.set_rotation_about_axis({1, 0, 0}, pitch);
  matrix4x4_multiply_rotation(expected, head, r);
  const matrix4x4 turned = po("BIP01 HEAD");
  // (The walk's normals come from the sampled field, good to about 1e-3.)
  for (int row = 0; row < 3; ++row) expect_near(po_axis(turned, row), po_axis(expected, row), 1e-3f);
  EXPECT_GT(distance(at("BIP01 HEAD"), head_position), 0.01f);
  // The spine's first bone turns about its own place.
  expect_near(at("BIP01 SPINE"), spine_position);
}

// Ahead of a crawler facing +z on a floor, a low ramp rises across his way
// at a slant, up to a flat top: a walk up it is turned toward +x and goes on
// over the top, level again. The spine, neck and head turn toward the point
// under the head's reach, about the normal, by the whole angle to it.
TEST_F(crawl_ik_pass_test, the_spine_turns_toward_the_surface_ahead_where_a_walk_is_turned_aside) {
  ASSERT_NE(load(), nullptr);
  const vector3d forward(0, 0, 1), up(0, 1, 0), p(0, 0.4f, 0);
  // The ramp rises toward (-sin a, 0, cos a) at slope s, from z0 on the
  // crawler's line to a top of height top.
  const float a = pi / 4, s = 0.7f, z0 = 0.1f, top = 0.3f;
  const vector3d rising(-std::sin(a), 0, std::cos(a));
  const vector3d ramp_normal = v3_sub(v3_scale(Y, std::cos(s)), v3_scale(rising, std::sin(s)));
  world().add(Y, {0, 0, 0});
  world().add_ledge(Y, ramp_normal, v3_add(vector3d(0, top, z0), v3_scale(rising, top / std::tan(s))));
  crawl_on(forward, up, p);
  const matrix4x4 head = po("BIP01 HEAD");
  // The point under the head's reach, as the pass's own walk finds it.
  crawl_surface_frame ahead = frame_;
  {
    crawl_ik_lock_guard lock;
    surface_walk(ahead, distance(at("BIP01 HEAD"), p), crawl_ik.query, false);
  }
  expect_near(ahead.up, up, 1e-3f);  // level on the top
  const vector3d to_ahead = v3_sub(ahead.position, p);
  const float yaw = std::atan2(to_ahead.x, to_ahead.z);
  EXPECT_GT(yaw, 0.1f) << "the walk was turned toward +x";
  run();
  matrix4x4 inverse, turn;
  matrix4x4_orthonormal_inverse(inverse, head);
  matrix4x4_multiply_rotation(turn, inverse, po("BIP01 HEAD"));
  const vector3d turned = po_transform_direction(turn, forward);
  EXPECT_GT(turned.x, 0.0f) << "toward the surface ahead";
  expect_near(turned, {std::sin(yaw), 0, std::cos(yaw)}, 1e-3f);
  expect_near(po_transform_direction(turn, up), up, 1e-3f);
}

TEST_F(crawl_ik_pass_test, limbs_plant_from_the_second_pass_and_hold_while_their_targets_jump) {
  struct hold_case {
    const char* what;
    float animated_motion;  // how far the animation moves every limb end on the third pass
    bool held;
  };
  const hold_case cases[] = {
      {"still animation: the jump is held", 0.0f, true},
      {"moving animation: the target is followed", 0.05f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(static_cast<void*>(&crawl_ik.previous_pose), 0, sizeof crawl_ik.previous_pose);
    crawl_ik.previous_pose_valid = false;
    ASSERT_NE(load(), nullptr);
    world().planes.clear();
    world().add(Y, {0, 0, 0});
    const vector3d p(0, 0.4f, 0);
    crawl_on({0, 0, 1}, {0, 1, 0}, p);
    run();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(crawl_ik.previous_pose.planted[i], 0) << "first pass";

    reload_buffer();
    run();
    vector3d held[4];
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(crawl_ik.previous_pose.planted[i], 1) << "second pass";
      held[i] = crawl_ik.previous_pose.targets[i];
    }

    // The surface point jumps 0.3 sideways under a crawler that stays.
    frame_.position = v3_add(p, vector3d(0.3f, 0, 0));
    for (auto& w : crawl_ik.current_pose.limb_world_positions) w.y += c.animated_motion;
    reload_buffer();
    run();
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(limb_ends[i]);
      const vector3d t = crawl_ik.previous_pose.targets[i];
      // A foot's target lies under its animated place, wherever the
      // body's point is: it never jumps.
      if (c.held || i >= 2) {
        expect_near(t, held[i], 1e-4f);
      } else {
        expect_near(t, v3_add(held[i], vector3d(0.3f, 0, 0)), 1e-4f);
      }
    }
  }
}

TEST(crawl_limb_target_jumped, compares_the_move_against_its_root_with_fifteen_times_the_motion) {
  matrix4x4 root, previous;
  root.set_from_facing_up({1, 0, 0}, {0, 1, 0}, {1, 0, 0});
  previous.set_from_facing_up({0, 0, 1}, {0, 1, 0}, {0, 0, 0});
  // The same place relative to each root: no jump whatever the motion.
  vector3d local;
  const vector3d before(0, 0, 1);
  const vector3d after = po_transform_point(root, vector3d(0, 0, 1));
  EXPECT_FALSE(crawl_limb_target_jumped(after, root, before, previous, 0.0f, local));
  expect_near(local, {0, 0, 1}, 1e-5f);
  // 0.3 off: a jump against 0.01 of motion, none against 0.03.
  const vector3d off = po_transform_point(root, vector3d(0.3f, 0, 1));
  EXPECT_TRUE(crawl_limb_target_jumped(off, root, before, previous, 0.01f, local));
  EXPECT_FALSE(crawl_limb_target_jumped(off, root, before, previous, 0.03f, local));
  expect_near(local, {0.3f, 0, 1}, 1e-5f);
}

}  // namespace
