/*
 * Checks the quaternion conversions, slerp and the arc between directions against values worked
 * out by hand. Matrices and outputs are often filled with marker values first, so that elements a
 * function must write, or must leave alone, show up. Exact comparisons are used where the
 * arithmetic has no rounding, and tolerances where roots or polynomials come in.
 */
#include "core/math/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void expect_quaternion(const quaternion& q, float x, float y, float z, float w, float tolerance = 1e-6f) {
  EXPECT_NEAR(q.x, x, tolerance);
  EXPECT_NEAR(q.y, y, tolerance);
  EXPECT_NEAR(q.z, z, tolerance);
  EXPECT_NEAR(q.w, w, tolerance);
}

// Makes a full transform of quaternion_to_matrix's partial one: set_identity supplies row 3, and
// the w column is cleared after the call because the call writes 2wx, 2wy and 2wz there.
matrix4x4 complete(const quaternion& q) {
  matrix4x4 m;
  m.set_identity();
  quaternion_to_matrix(m, q);
  m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
  return m;
}

TEST(Quaternion, ToMatrixLeavesRowThree) {
  matrix4x4 m;
  // Nines mark row 3, so a write to it would be seen below.
  for (int i = 0; i < 4; ++i) m.m[3][i] = 9.0f;
  const float h = std::sqrt(0.5f);
  quaternion_to_matrix(m, quaternion{0, h, 0, h});  // a quarter turn about y
  EXPECT_NEAR(m.m[0][0], 0.0f, 1e-6);
  EXPECT_NEAR(m.m[0][2], 1.0f, 1e-6);   // 2xz + 2wy
  EXPECT_NEAR(m.m[2][0], -1.0f, 1e-6);  // 2xz - 2wy
  EXPECT_NEAR(m.m[1][1], 1.0f, 1e-6);
  EXPECT_NEAR(m.m[1][3], 1.0f, 1e-6);  // 2wy in the w column
  EXPECT_EQ(m.m[0][3], 0.0f);
  EXPECT_EQ(m.m[3][0], 9.0f);
  EXPECT_EQ(m.m[3][3], 9.0f);
}

TEST(Quaternion, FromMatrixBranches) {
  matrix4x4 identity;
  identity.set_identity();
  // Zero tolerance works because each step is exact: trace 3, t1 = 4, r = 0.25, w = 1.
  expect_quaternion(quaternion_from_matrix(identity), 0, 0, 0, 1, 0.0f);

  // Half turns have trace -1 and take the branch of their axis.
  matrix4x4 about_y;
  about_y.set_identity();
  about_y.m[0][0] = -1;
  about_y.m[2][2] = -1;
  // Trace -1 is below the threshold, so the y branch runs: e = 1 + 1 + 1 + 1 = 4, r = 0.25 and y =
  // 1.
  expect_quaternion(quaternion_from_matrix(about_y), 0, 1, 0, 0, 0.0f);
  matrix4x4 about_x;
  about_x.set_identity();
  about_x.m[1][1] = -1;
  about_x.m[2][2] = -1;
  expect_quaternion(quaternion_from_matrix(about_x), 1, 0, 0, 0, 0.0f);
  matrix4x4 about_z;
  about_z.set_identity();
  about_z.m[0][0] = -1;
  about_z.m[1][1] = -1;
  // The x and y diagonals tie at -1, so neither test holds and the z branch is reached.
  expect_quaternion(quaternion_from_matrix(about_z), 0, 0, 1, 0, 0.0f);
}

TEST(Quaternion, RoundTrip) {
  // The third case has w^2 = 0.17, hence a trace of -0.32, just above the -0.333333 where the
  // diagonal branches take over.
  const quaternion cases[] = {
      {0.1f, 0.2f, 0.3f, std::sqrt(1 - 0.14f)},
      {0.7f, -0.1f, 0.1f, std::sqrt(1 - 0.51f)},    // small trace
      {-0.1f, 0.1f, 0.9f, std::sqrt(1 - 0.83f)},
      {0.5f, 0.5f, 0.5f, 0.5f},
  };
  for (const quaternion& q : cases) {
    quaternion back = quaternion_from_matrix(complete(q));
    // q and -q are one rotation, so the result is compared up to a common sign.
    float sign = back.w * q.w < 0 ? -1.0f : 1.0f;
    expect_quaternion(back, sign * q.x, sign * q.y, sign * q.z, sign * q.w, 2e-6f);
  }
}

TEST(Quaternion, WxyzForms) {
  const float h = std::sqrt(0.5f);
  matrix4x4 m;
  // Sevens everywhere show that the w-first form writes the whole matrix, row 3 and w column
  // included.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m.m[i][j] = 7.0f;
  quaternion_wxyz_to_matrix(m, quaternion_wxyz{h, 0, 0, h});  // quarter turn about z
  EXPECT_NEAR(m.m[0][1], -1.0f, 1e-6);  // 2xy - 2wz
  EXPECT_NEAR(m.m[1][0], 1.0f, 1e-6);   // 2xy + 2wz
  EXPECT_EQ(m.m[0][3], 0.0f);
  EXPECT_EQ(m.m[2][3], 0.0f);
  EXPECT_EQ(m.m[3][0], 0.0f);
  EXPECT_EQ(m.m[3][3], 1.0f);
  quaternion_wxyz back = quaternion_wxyz_from_matrix(m);
  EXPECT_NEAR(back.w, h, 1e-6);
  EXPECT_NEAR(back.z, h, 1e-6);
  EXPECT_NEAR(back.x, 0.0f, 1e-6);
}

TEST(Quaternion, SlerpNearlyEqualBlendsLinearly) {
  quaternion q0{0, 0, 0, 1};
  // The dot product is exactly 1, so the weights are used as given and the results can be compared
  // exactly.
  quaternion q1{0.001f, 0, 0, 1};  // c > 0.9999989867
  quaternion r = quaternion_slerp(0.25f, 0.75f, q0, q1);
  EXPECT_EQ(r.x, 0.001f * 0.75f);
  EXPECT_EQ(r.w, 0.25f + 0.75f);
}

TEST(Quaternion, SlerpFollowsTheArc) {
  const float h = std::sqrt(0.5f);
  quaternion q0{0, 0, 0, 1};
  quaternion q1{0, h, 0, h};  // 90 degrees apart as rotations, 45 as quaternions
  // c is 0.7071, which takes the half-angle polynomial; halfway along 45 degrees is 22.5, or pi /
  // 8.
  quaternion mid = quaternion_slerp(0.5f, 0.5f, q0, q1);
  expect_quaternion(mid, 0, std::sin(3.14159265f / 8), 0, std::cos(3.14159265f / 8), 2e-5f);
  expect_quaternion(quaternion_slerp(1.0f, 0.0f, q0, q1), 0, 0, 0, 1, 2e-5f);
  // The shorter arc: q1 negated gives the same rotation halfway.
  quaternion far = quaternion_slerp(0.5f, 0.5f, q0, quaternion{0, -h, 0, -h});
  // The dot product is -0.7071, so b turns to -0.5 and cancels the negation, giving the same
  // answer as mid.
  expect_quaternion(far, 0, std::sin(3.14159265f / 8), 0, std::cos(3.14159265f / 8), 2e-5f);
  // Wide angles take the second arc-cosine polynomial (c < 0.5).
  quaternion q2{0, 1, 0, 0};
  quaternion quarter = quaternion_slerp(0.5f, 0.5f, q0, q2);
  // With c = 0 theta is pi / 2, and both weights are sin(pi / 4) / sin(pi / 2) = 0.7071.
  expect_quaternion(quarter, 0, h, 0, h, 2e-5f);
  quaternion_wxyz w = quaternion_wxyz_slerp(quaternion_wxyz{1, 0, 0, 0}, quaternion_wxyz{h, 0, h, 0}, 0.5f);
  EXPECT_NEAR(w.w, std::cos(3.14159265f / 8), 2e-5f);
  EXPECT_NEAR(w.y, std::sin(3.14159265f / 8), 2e-5f);
}

}  // namespace

namespace {

TEST(ShortestArcRotation, HalfAngleCosineThenAxisTimesSine) {
  const float h = 0.70710677f;
  struct row {
    vector3d to, from;
    bool ok;
    quaternion_wxyz q;
  } rows[] = {
      {{0, 1, 0}, {1, 0, 0}, true, {h, 0, 0, h}},   // x onto y: a quarter about +z
      {{0, 0, 3}, {0, 2, 0}, true, {h, h, 0, 0}},   // y onto z: about +x, lengths do not matter
      {{1, 1, 0}, {1, 0, 0}, true, {0.9238795f, 0, 0, 0.38268343f}},
      {{1, 0, 0}, {2, 0, 0}, false, {}},            // equal directions
      {{-1, 0, 0}, {1, 0, 0}, false, {}},           // opposed: no single arc
  };
  // The 45 degree row expects the cosine and sine of 22.5 degrees, since the quaternion holds half
  // the angle.
  for (const row& r : rows) {
    // Nines let the failing rows prove that q was left unwritten.
    quaternion_wxyz q{9, 9, 9, 9};
    EXPECT_EQ(shortest_arc_rotation(r.to, r.from, q), r.ok);
    if (!r.ok) {
      EXPECT_EQ(q.w, 9.0f);  // unchanged
      continue;
    }
    EXPECT_NEAR(q.w, r.q.w, 1e-5f);
    EXPECT_NEAR(q.x, r.q.x, 1e-5f);
    EXPECT_NEAR(q.y, r.q.y, 1e-5f);
    EXPECT_NEAR(q.z, r.q.z, 1e-5f);
  }
}

TEST(QuaternionOfScaledRotation, TheScaleOfTheFirstRowIsTakenOut) {
  matrix4x4 r;
  quaternion_wxyz_to_matrix(r, quaternion_wxyz{0.9238795f, 0, 0.38268343f, 0});
  const quaternion expected = quaternion_from_matrix(r);
  matrix4x4 scaled = r;
  // Multiplying by 3 makes the first row's length 3, which the function must divide out to match
  // the unscaled matrix.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) scaled.m[i][j] *= 3.0f;
  scaled.m[3][0] = 5.0f;  // the position plays no part
  quaternion q{};
  quaternion_of_scaled_rotation(scaled, q);
  EXPECT_NEAR(q.x, expected.x, 1e-5f);
  EXPECT_NEAR(q.y, expected.y, 1e-5f);
  EXPECT_NEAR(q.z, expected.z, 1e-5f);
  EXPECT_NEAR(q.w, expected.w, 1e-5f);
}

}  // namespace
