/*
 * Checks the limb and hand solvers in two ways: the pure geometry on hand-made vectors, and the
 * bone-writing functions on a crawler rig loaded by a shared fixture. The rig tests load a pose,
 * record positions from it, run a solver on the bone array and read the positions back.
 * Expectations are mostly geometric, such as kept bone lengths, points on a line or a bend that
 * stays on its side, so they do not depend on one exact pose.
 */
#include "anim/ik/crawl/crawl_ik_solvers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "anim/ik/crawl/crawl_ik_test_support.h"
#include "anim/jobs/animation_runtime_services.h"
#include "anim/nal/nal_data.h"

namespace {

using namespace crawl_ik_test;

constexpr float pi = 3.14159265f;

// The cross product with a unit direction gives the distance of p from the endless line through a
// and b, so tolerance is a length. A point behind a passes too; tests that care about the side add
// a dot product check.
bool on_line(const vector3d& p, const vector3d& a, const vector3d& b, float tolerance = 1e-4f) {
  return v3_cross(v3_sub(p, a), unit(v3_sub(b, a))).length() < tolerance;
}

// The middle joint of a two-bone limb (root at the origin, upper 0.5,
// lower 0.3).
struct mid_joint_case {
  const char* what;
  vector3d target, end, middle;
};

TEST(two_bone_mid_joint, lies_at_both_lengths_on_the_present_bend_side) {
  const vector3d root(0, 0, 0);
  // The middle joints follow from the lengths. In the third case the end is 0.6 away, so the joint
  // lies (0.36 - 0.09 + 0.25) / 1.2 = 0.4333 along the reach and sqrt(0.25 - 0.1878) = 0.2494 off
  // it.
  const mid_joint_case cases[] = {
      // Present middle joints at both lengths from the root and the end.
      {"bent down, target ahead", {0.6f, 0.1f, 0}, {0.7f, 0, 0}, {0.4642857f, -0.1855769f, 0}},
      {"bent up, target turned", {0.3f, 0.3f, 0.3f}, {0.7f, 0, 0}, {0.4642857f, 0.1855769f, 0}},
      {"bent sideways", {0, 0.5f, 0.1f}, {0.6f, 0, 0}, {0.4333333f, 0, 0.2494438f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vector3d m;
    two_bone_mid_joint(m, root, c.target, c.end, 0.5f, 0.3f, c.middle, nullptr);
    EXPECT_NEAR(distance(m, root), 0.5f, 1e-4f);
    EXPECT_NEAR(distance(m, c.target), 0.3f, 1e-4f);
    // The bend keeps its side: the middle joint stays on the side of the
    // target line that the present one is on of the present reach line.
    const vector3d k = unit(v3_cross(c.end, c.target));
    // Crossing k with a reach direction gives the axis across that reach in the plane of both
    // reaches, and the sign along it tells the side. In the first case k is +z and the axis +y, so
    // the present value is -0.186 and the new one must be negative too.
    const float present = vector3d_dot(v3_cross(k, unit(c.end)), c.middle);
    const float wanted = vector3d_dot(v3_cross(k, unit(c.target)), m);
    EXPECT_GT(present * wanted, 0.0f);
  }
}

TEST(two_bone_mid_joint, a_target_closer_than_the_difference_of_the_lengths_gives_radius_zero) {
  vector3d m;
  // The target is 0.112 from the root, while the lengths differ by 0.2, so no bend can reach it.
  // The end is off the target line on purpose: parallel reaches would return the old joint before
  // the radius mattered.
  two_bone_mid_joint(m, {0, 0, 0}, {0.1f, 0.05f, 0}, {0.7f, 0, 0}, 0.5f, 0.3f, {0.35f, -0.2f, 0}, nullptr);
  EXPECT_TRUE(on_line(m, {0, 0, 0}, {0.1f, 0.05f, 0}));
  EXPECT_GT(vector3d_dot(m, vector3d(0.1f, 0.05f, 0)), 0.0f);
}

TEST(two_bone_mid_joint, a_target_or_end_at_the_root_keeps_the_middle_joint) {
  const vector3d middle(0.35f, -0.2f, 0);
  const vector3d stored(0, 0, 1);
  // Each of the target and the end is tried exactly at the root and 0.00005 away from it, which is
  // still inside the 0.0001 limit.
  for (const auto& [target, end] : {std::pair{vector3d(0, 0, 0), vector3d(0.7f, 0, 0)},
                                    std::pair{vector3d(0.00005f, 0, 0), vector3d(0.7f, 0, 0)},
                                    std::pair{vector3d(0.6f, 0, 0), vector3d(0, 0, 0)},
                                    std::pair{vector3d(0.6f, 0, 0), vector3d(0, 0.00005f, 0)}}) {
    vector3d pole = stored;
    // The start value is far from the expected joint, so the test also fails if the output is
    // never written.
    vector3d m(9, 9, 9);
    two_bone_mid_joint(m, {0, 0, 0}, target, end, 0.5f, 0.3f, middle, &pole);
    EXPECT_TRUE(std::isfinite(m.x) && std::isfinite(m.y) && std::isfinite(m.z));
    expect_near(m, middle, 0.0f);
    // The early return comes before the pole is stored, so the caller's pole must come back
    // untouched.
    expect_near(pole, stored, 0.0f);
  }
}

TEST(two_bone_mid_joint, a_target_along_the_present_reach_keeps_the_middle_joint) {
  vector3d m;
  // The target is nearer than the present end but in the same direction. Parallel reaches span no
  // plane to carry the bend in, so the joint is returned exactly as given.
  two_bone_mid_joint(m, {0, 0, 0}, {0.4f, 0, 0}, {0.7f, 0, 0}, 0.5f, 0.3f, {0.35f, -0.2f, 0}, nullptr);
  expect_near(m, {0.35f, -0.2f, 0}, 0.0f);
}

TEST(two_bone_mid_joint, a_straight_limb_bends_to_the_stored_pole_else_across_the_target_line) {
  // The end is 0.8 away, the full length of the limb, and the middle joint lies on the line to it.
  // The measured bend is then about 0.00004, far below the 0.01 at which a limb counts as bent.
  const vector3d root(0, 0, 0), target(0.5f, 0.3f, 0), end(0.8f, 0, 0), middle(0.5f, 0, 0);
  vector3d m;
  two_bone_mid_joint(m, root, target, end, 0.5f, 0.3f, middle, nullptr);
  EXPECT_NEAR(distance(m, root), 0.5f, 1e-4f);
  EXPECT_NEAR(distance(m, target), 0.3f, 1e-4f);
  // The centre of the circle lies on the target line; the bend leaves it
  // across that line.
  const float along = vector3d_dot(m, unit(target));
  EXPECT_NEAR(vector3d_dot(v3_sub(m, v3_scale(unit(target), along)), target), 0.0f, 1e-4f);

  // A stored pole wins over the fallback and is kept (normalised).
  vector3d pole(0, -2, 0);
  vector3d with_pole;
  two_bone_mid_joint(with_pole, root, target, end, 0.5f, 0.3f, middle, &pole);
  // The pole went in with length 2; it is written back with length 1 and the same direction.
  expect_near(pole, {0, -1, 0}, 1e-6f);
  EXPECT_NEAR(distance(with_pole, root), 0.5f, 1e-4f);
  EXPECT_NEAR(distance(with_pole, target), 0.3f, 1e-4f);
  // A bent limb's pole is what gets stored.
  vector3d store(0, 0, 0);
  // The joint is about (-0.15, 0.2) from the present circle's centre, so the stored pole is about
  // (-0.6, 0.8, 0). The zero vector passed in is never used, because the limb is already bent.
  two_bone_mid_joint(m, root, target, end, 0.5f, 0.3f, {0.35f, 0.2f, 0}, &store);
  EXPECT_NEAR(store.length(), 1.0f, 1e-5f);
  EXPECT_GT(store.y, 0.0f);
}

// Solvers change the fixture's bone array in place, so a position needed from the old pose must be
// read before the call.
class crawl_limb_solvers : public crawler_fixture {};

TEST_F(crawl_limb_solvers, aim_bone_swings_the_child_point_and_skips_parallel_directions) {
  ASSERT_NE(load(), nullptr);
  const vector3d shoulder = at("BIP01 L UPPERARM"), elbow = at("BIP01 L FOREARM");
  // Only the direction from the shoulder to this point matters; the elbow keeps its own distance
  // and does not have to land on it.
  const vector3d wanted = v3_add(shoulder, vector3d(0.1f, -0.2f, 0.15f));
  EXPECT_TRUE(crawl_aim_bone(g_, "BIP01 L UPPERARM", bones.data(), elbow, wanted));
  const vector3d moved = at("BIP01 L FOREARM");
  EXPECT_NEAR(distance(moved, shoulder), distance(elbow, shoulder), 1e-4f);
  EXPECT_TRUE(on_line(moved, shoulder, wanted, 1e-3f));
  EXPECT_GT(vector3d_dot(v3_sub(moved, shoulder), v3_sub(wanted, shoulder)), 0.0f);
  // The hand follows its parent.
  EXPECT_TRUE(on_line(at("BIP01 L HAND"), shoulder, wanted, 1e-3f));

  const auto before = bones;
  // The wanted point is twice as far from the shoulder in the same direction, so there is nothing
  // to turn.
  EXPECT_FALSE(crawl_aim_bone(g_, "BIP01 L UPPERARM", bones.data(), moved, v3_add(moved, v3_sub(moved, shoulder))));
  EXPECT_FALSE(crawl_aim_bone(g_, "NO SUCH BONE", bones.data(), moved, wanted));
  // Comparing bytes proves that a refused aim does not even write back an equal matrix with
  // different rounding.
  EXPECT_EQ(0, std::memcmp(before.data(), bones.data(), before.size() * sizeof(matrix4x4)));
}

// (arms, target offset from the left root; the right target mirrored in x).
struct limb_case {
  const char* what;
  bool arms;
  vector3d offset;
};

TEST_F(crawl_limb_solvers, limb_pairs_reach_targets_in_reach_and_straighten_toward_those_beyond) {
  const limb_case cases[] = {
      {"arms, in reach ahead", true, {0.2f, -0.25f, 0.25f}},
      {"arms, in reach below", true, {0.05f, -0.4f, 0.1f}},
      {"arms, beyond reach", true, {0.5f, -0.6f, 0.4f}},
      {"legs, in reach", false, {0.05f, -0.7f, 0.3f}},
      {"legs, beyond reach", false, {0.1f, -1.5f, 0.2f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Loaded anew for each case, since the previous solve left its result in the bones.
    ASSERT_NE(load(), nullptr);
    const char* const names[2][3] = {
        {c.arms ? "BIP01 L UPPERARM" : "BIP01 L THIGH", c.arms ? "BIP01 L FOREARM" : "BIP01 L CALF",
         c.arms ? "BIP01 L HAND" : "BIP01 L FOOT"},
        {c.arms ? "BIP01 R UPPERARM" : "BIP01 R THIGH", c.arms ? "BIP01 R FOREARM" : "BIP01 R CALF",
         c.arms ? "BIP01 R HAND" : "BIP01 R FOOT"}};
    // Measured on the left limb before the solve and used for both sides below, which relies on
    // the rig being symmetrical.
    const float l1 = distance(at(names[0][1]), at(names[0][0])), l2 = distance(at(names[0][2]), at(names[0][1]));
    crawl_surface_frame targets[2] = {};
    targets[0].position = v3_add(at(names[0][0]), c.offset);
    targets[1].position = v3_add(at(names[1][0]), vector3d(-c.offset.x, c.offset.y, c.offset.z));
    // Null poles are allowed: the bend then comes from the present pose, or from the fallback for
    // a straight limb.
    crawl_solve_limb_pair(g_, targets[0], targets[1], c.arms, bones.data(), nullptr, nullptr);
    for (int side = 0; side < 2; ++side) {
      const vector3d root = at(names[side][0]), end = at(names[side][2]), t = targets[side].position;
      EXPECT_NEAR(distance(at(names[side][1]), root), l1, 1e-4f);
      // The offset starts at the limb's root, so its length is the target's distance and decides
      // which outcome to expect.
      if (c.offset.length() < l1 + l2) {
        expect_near(end, t, 2e-3f);
      } else {
        // Straight within 0.0001 of full reach: the middle joint stays a few
        // millimetres off the line.
        EXPECT_TRUE(on_line(end, root, t, 1e-2f));
        EXPECT_NEAR(distance(end, root), l1 + l2, 1e-3f);
        EXPECT_TRUE(on_line(at(names[side][1]), root, t, 1e-2f));
      }
    }
    if (c.arms) {
      // The forearm twist segment lies along the line to the hand.
      static const char* const twists[2][3] = {{"BIP01 L FORETWIST", "BIP01 L FORETWIST1", "BIP01 L HAND"},
                                               {"BIP01 R FORETWIST", "BIP01 R FORETWIST1", "BIP01 R HAND"}};
      // The middle name of each row is the point that must lie on the line from the first to the
      // last.
      for (const auto& t : twists) EXPECT_TRUE(on_line(at(t[1]), at(t[0]), at(t[2]), 2e-3f));
    }
  }
}

TEST_F(crawl_limb_solvers, the_right_limb_is_solved_with_the_left_lengths) {
  // The right upper arm is 0.07 longer than the left.
  ASSERT_NE(load({.place = {{"BIP01 R FOREARM", {-0.35f, 0, 0}}}}), nullptr);
  // Taken before the solve, because the expected joints below must be computed from the same pose
  // that the solver will see.
  const vector3d root = at("BIP01 R UPPERARM"), middle = at("BIP01 R FOREARM"), end = at("BIP01 R HAND");
  const float left_l1 = distance(at("BIP01 L FOREARM"), at("BIP01 L UPPERARM"));
  const float left_l2 = distance(at("BIP01 L HAND"), at("BIP01 L FOREARM"));
  crawl_surface_frame targets[2] = {};
  targets[0].position = v3_add(at("BIP01 L UPPERARM"), vector3d(0.2f, -0.25f, 0.25f));
  targets[1].position = v3_add(root, vector3d(-0.2f, -0.25f, 0.25f));
  vector3d with_left, with_own;
  two_bone_mid_joint(with_left, root, targets[1].position, end, left_l1, left_l2, middle, nullptr);
  two_bone_mid_joint(with_own, root, targets[1].position, end, 0.35f, left_l2, middle, nullptr);
  // Guards the test itself: if both sets of lengths gave nearly the same direction, the check
  // below could not tell which set was used.
  ASSERT_GT(distance(unit(v3_sub(with_left, root)), unit(v3_sub(with_own, root))), 0.01f);
  crawl_solve_limb_pair(g_, targets[0], targets[1], true, bones.data(), nullptr, nullptr);
  // The elbow lies in the direction of the computed joint but not on it, since the bone keeps its
  // own length of 0.35.
  EXPECT_TRUE(on_line(at("BIP01 R FOREARM"), root, with_left, 1e-3f));
  EXPECT_NEAR(distance(at("BIP01 R FOREARM"), root), 0.35f, 1e-4f);
}

TEST_F(crawl_limb_solvers, hand_reference_reads_the_marker_axes_and_bone_zero_for_a_missing_one) {
  ASSERT_NE(load(), nullptr);
  crawl_hand_reference r;
  r.read(g_, bones.data());
  expect_near(r.left_up_reference, {0, 1, 0});
  expect_near(r.left_forward_reference, {0, 0, 1});
  expect_near(r.right_up_reference, {0, 1, 0});
  expect_near(r.right_forward_reference, {0, 0, 1});
  // The rig's hands keep the identity rotation.
  expect_near(r.left_up, {0, 1, 0});
  expect_near(r.right_forward, {0, 0, 1});

  // Without "lhand_ik_up", bone 0's default position (here pushed off the
  // origin) gives the axis.
  ASSERT_NE(load({.omit = {"lhand_ik_up"}, .place = {{"BIP01", {0, 0, 2}}}}), nullptr);
  // The first read's axes are still in r, so it must be read again after the reload.
  r.read(g_, bones.data());
  const float* p = nal_skeleton_bone_table(biped_.skeleton())->bones[0].default_position;
  // Makes sure bone 0 was really moved; at the origin it would give no direction to compare with.
  ASSERT_GT(p[2], 0.0f);
  expect_near(r.left_up_reference, unit(vector3d(p[0], p[1], p[2])));
  expect_near(r.left_forward_reference, {0, 0, 1});
}

TEST(rotation_between_frames, carries_the_up_exactly_and_the_facing_as_closely_as_it_can) {
  matrix4x4 m;
  const vector3d fa(0, 0, 1), ua(0, 1, 0);
  // The two are deliberately not perpendicular: their dot product is about 0.069. The facing must
  // give way by that much, which leaves it a dot product of about 0.998 with fb, above the 0.99
  // asked for below.
  const vector3d fb = unit(vector3d(1, 0, 1)), ub = unit(vector3d(0.2f, 1, -0.1f));
  rotation_between_frames(m, fa, ua, fb, ub);
  expect_near(po_transform_direction(m, ua), ub, 1e-5f);
  const vector3d f = po_transform_direction(m, fa);
  EXPECT_NEAR(vector3d_dot(f, ub), 0.0f, 1e-5f);
  EXPECT_GT(vector3d_dot(f, fb), 0.99f);
  expect_near(po_position(m), {0, 0, 0}, 0.0f);
}

TEST(matrix4x4_rotate_in_place, turns_the_axes_and_keeps_the_position) {
  matrix4x4 a, r, out;
  a.set_from_facing_up({0, 0, 1}, {0, 1, 0}, {1, 2, 3});
  r.set_rotation_about_axis({0, 1, 0}, pi / 2);
  matrix4x4_rotate_in_place(out, a, r);
  // Zero tolerance, because the position is copied and not passed through the rotation.
  expect_near(po_position(out), {1, 2, 3}, 0.0f);
  EXPECT_EQ(out.m[3][3], 1.0f);
  // The starting forward is +z, so the result must equal +z turned by r alone.
  expect_near(po_axis(out, 2), po_transform_direction(r, {0, 0, 1}), 1e-6f);
}

class crawl_orient_hands_test : public crawler_fixture {};

// Body on a floor (side +x, up +y, forward +z); the target frames given.
TEST_F(crawl_orient_hands_test, lays_the_hands_onto_their_targets_and_twists_with_the_roll) {
  struct orient_case {
    const char* what;
    vector3d target_forward, target_up;
    bool twisted;
  };
  // The body's side is +x. The first two target normals have no part along it, so the twist weight
  // is 0 even though the second surface is pitched a quarter turn. The wall's normal is -x, which
  // together with a quarter turn of roll gives the full weight.
  const orient_case cases[] = {
      {"parallel surface", {0, 0, 1}, {0, 1, 0}, false},
      {"pitched surface ahead", {0, 1, 0}, {0, 0, -1}, false},
      {"wall at the side", {0, 1, 0}, {-1, 0, 0}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Forearms reaching forward, so the arms do not lie along a wall's
    // normal; the hands keep the identity rotation.
    ASSERT_NE(load({.place = {{"BIP01 L FOREARM", {0.2f, 0, 0.2f}}, {"BIP01 R FOREARM", {-0.2f, 0, 0.2f}}}}),
              nullptr);
    crawl_hand_reference r;
    r.read(g_, bones.data());
    matrix4x4 body, target;
    body.set_from_facing_up({0, 0, 1}, {0, 1, 0}, {0, 0, 0});
    target.set_from_facing_up(c.target_forward, c.target_up, {0, 0, 0});
    // Both hands get the same target frame, and these positions are kept to show that the turn
    // happens in place.
    const vector3d left = at("BIP01 L HAND"), right = at("BIP01 R HAND");
    crawl_orient_hands(r, g_, body, target, target, bones.data());
    // The hands stay where they are; their up goes onto the target's up.
    expect_near(at("BIP01 L HAND"), left);
    expect_near(at("BIP01 R HAND"), right);
    for (const char* hand : {"BIP01 L HAND", "BIP01 R HAND"}) {
      const matrix4x4 m = po(hand);
      const vector3d up = po_transform_direction(m, {0, 1, 0}), forward = po_transform_direction(m, {0, 0, 1});
      expect_near(up, c.target_up, 1e-4f);
      if (!c.twisted) {
        expect_near(forward, c.target_forward, 1e-4f);
      } else {
        // Full weight (the roll is a quarter turn, the target's normal
        // along the body's side): the forward turns to the arm's line.
        const vector3d arm = unit(v3_sub(at(hand), at(hand[6] == 'L' ? "BIP01 L UPPERARM" : "BIP01 R UPPERARM")));
        // The angle is measured about the surface normal, so the part of the arm that points into
        // or out of the surface is ignored.
        EXPECT_NEAR(signed_angle_about_axis(forward, arm, c.target_up), 0.0f, 1e-3f);
      }
    }
  }
}

}  // namespace
