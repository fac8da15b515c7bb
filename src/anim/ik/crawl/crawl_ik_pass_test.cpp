#include "anim/ik/crawl/crawl_ik_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "anim/ik/crawl/crawl_ik_state.h"
#include "anim/ik/crawl/crawl_ik_test_support.h"

namespace {

using namespace crawl_ik_test;

constexpr float pi = 3.14159265f;

// The surface under the test's frames: a plane through the frame that, past
// every walk, bends away by `bend` (toward the crawler for a negative one).
struct walk_call {
  float distance;
  bool keep_heading;
};
float g_bend = 0.0f;
float g_curve = 0.0f;  // radians per unit walked: the surface ahead curves sideways, toward the side axis
std::vector<walk_call> g_walks;

void bending_walk(crawl_surface_frame* frame, float distance, const crawl_collision_query*, bool keep_heading) {
  g_walks.push_back({distance, keep_heading});
  if (g_curve != 0.0f && distance != 0.0f) {
    // An arc in the surface plane: the heading turns by g_curve per unit.
    const vector3d f = frame->forward, side = v3_cross(frame->up, frame->forward);
    const float t = g_curve * distance;
    frame->position = v3_add(frame->position, v3_add(v3_scale(f, std::sin(t) / g_curve),
                                                     v3_scale(side, (1.0f - std::cos(t)) / g_curve)));
    frame->forward = v3_add(v3_scale(f, std::cos(t)), v3_scale(side, std::sin(t)));
    return;
  }
  frame->position = v3_add(frame->position, v3_scale(frame->forward, distance));
  if (g_bend == 0.0f || distance == 0.0f) return;
  const vector3d f = frame->forward, u = frame->up;
  const float c = std::cos(g_bend), s = std::sin(g_bend);
  frame->forward = v3_sub(v3_scale(f, c), v3_scale(u, s));
  frame->up = v3_add(v3_scale(u, c), v3_scale(f, s));
}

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
    walker_.emplace(crawl_surface_walking, crawl_surface_walk_services{bending_walk});
    g_bend = 0.0f;
    g_curve = 0.0f;
    g_walks.clear();
    std::memset(static_cast<void*>(&crawl_ik.previous_pose), 0, sizeof crawl_ik.previous_pose);
    crawl_ik.previous_pose_valid = false;
  }
  void TearDown() override {
    crawl_ik.surface = nullptr;
    crawl_ik.crawler = nullptr;
    walker_.reset();
    crawler_fixture::TearDown();
  }

  // The crawler sits on the body frame (forward, up, position): its entity
  // on the frame's point, its bones as animated in the buffer, this frame's
  // limb pose captured.
  void crawl_on(const vector3d& forward, const vector3d& up, const vector3d& position, float floor_offset = 0.0f) {
    place(forward, up, position);
    frame_ = {position, up, forward, 0.4f, 0.4f, g_};
    crawl_ik.surface = &frame_;
    crawl_ik.disabled = 0;
    crawl_ik.crawler = g_;
    crawl_ik.query = nullptr;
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

  std::optional<scoped_install<crawl_surface_walk_services>> walker_;
  crawl_surface_frame frame_{};
};

TEST_F(crawl_ik_pass_test, disabled_or_without_a_surface_it_leaves_the_pose_as_animated) {
  ASSERT_NE(load(), nullptr);
  for (int disabled : {1, 0}) {
    crawl_on({0, 0, 1}, {0, 1, 0}, {0, 0.4f, 0});
    crawl_ik.disabled = disabled;
    if (disabled == 0) crawl_ik.surface = nullptr;
    run();
    EXPECT_EQ(0, std::memcmp(crawl_ik.bone_buffer, g_->bone_matrices.data,
                             g_->bone_matrices.count * sizeof(matrix4x4)));
    EXPECT_FALSE(crawl_ik.previous_pose_valid);
    EXPECT_TRUE(g_walks.empty());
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
  crawl_on({0, 0, 1}, {0, 1, 0}, p, 0.1f);
  run();
  // 0.08 of animated height plus 0.1 of floor offset, over the surface 0.4
  // below the body's point.
  expect_near(crawl_ik.previous_pose.targets[2], v3_add(p, vector3d(0, 0.18f - 0.4f, 0)), 1e-5f);
  // The walks: the head's, the reach's, each hand's forward and sideways
  // steps, and the right foot's; none for the left foot.
  EXPECT_EQ(g_walks.size(), 7u);
}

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
    crawl_on({0, 0, 1}, {0, 1, 0}, {0, 0.4f, 0});
    g_bend = c.bend;
    g_walks.clear();
    run();
    const float z = crawl_ik.current_pose.limb_local_positions[0].z;
    ASSERT_GT(z, 0.1f);
    // The hands' forward walks are the ones that keep their heading.
    int hands = 0;
    for (const auto& w : g_walks)
      if (w.keep_heading) {
        EXPECT_NEAR(w.distance, c.scale * z, 1e-4f);
        ++hands;
      }
    EXPECT_EQ(hands, 2);
  }
}

TEST_F(crawl_ik_pass_test, the_spine_neck_and_head_share_the_pitch_of_the_surface_ahead) {
  ASSERT_NE(load(), nullptr);
  crawl_on({0, 0, 1}, {0, 1, 0}, {0, 0.4f, 0});
  const matrix4x4 head = po("BIP01 HEAD");
  const vector3d head_position = at("BIP01 HEAD"), spine_position = at("BIP01 SPINE");
  g_bend = 0.3f;
  run();
  // Five bones' turns add up to the whole pitch about the side axis, with
  // neither yaw nor roll.
  const float pitch = -signed_angle_about_axis({0, 0, 1}, {0, -std::sin(0.3f), std::cos(0.3f)}, {1, 0, 0});
  matrix4x4 r, expected;
  r.set_rotation_about_axis({1, 0, 0}, pitch);
  matrix4x4_multiply_rotation(expected, head, r);
  const matrix4x4 turned = po("BIP01 HEAD");
  for (int row = 0; row < 3; ++row) expect_near(po_axis(turned, row), po_axis(expected, row), 1e-4f);
  EXPECT_GT(distance(at("BIP01 HEAD"), head_position), 0.01f);
  // The spine's first bone turns about its own place.
  expect_near(at("BIP01 SPINE"), spine_position);
}

// The surface ahead curves sideways within its plane (toward +x of a crawler
// facing +z on a floor): the spine, neck and head turn toward it, about the
// normal, by the whole angle to the point under the head's reach.
TEST_F(crawl_ik_pass_test, the_spine_turns_toward_a_surface_that_curves_sideways) {
  ASSERT_NE(load(), nullptr);
  const vector3d forward(0, 0, 1), up(0, 1, 0);
  crawl_on(forward, up, {0, 0.4f, 0});
  const matrix4x4 head = po("BIP01 HEAD");
  const float d = distance(at("BIP01 HEAD"), {0, 0.4f, 0});
  g_curve = 0.8f;
  run();
  // The point ahead lies half the arc's turn off the heading.
  const float yaw = 0.5f * g_curve * d;
  matrix4x4 inverse, turn;
  matrix4x4_orthonormal_inverse(inverse, head);
  matrix4x4_multiply_rotation(turn, inverse, po("BIP01 HEAD"));
  const vector3d turned = po_transform_direction(turn, forward);
  EXPECT_GT(turned.x, 0.0f) << "toward the surface ahead";
  expect_near(turned, {std::sin(yaw), 0, std::cos(yaw)}, 1e-3f);
  expect_near(po_transform_direction(turn, up), up, 1e-4f);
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
