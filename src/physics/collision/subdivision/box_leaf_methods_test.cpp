/*
 * Checks the box tests with hand-worked tables, with one world box written in six encodings, and
 * with random capsules compared to a slower distance search in double precision. box_of_kind
 * writes the leaf bytes directly, so the expected offsets and number formats are spelled out here;
 * other cases build their leaves with the init functions. Many cases reach the methods through
 * subdivision_methods_of, so the lookup by kind byte is exercised as well. The last part covers
 * operations on whole boxes and kind bytes that stand for no box.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/subdivision/subdivision_methods.h"

namespace {

struct box_node {
  alignas(16) uint8_t bytes[box_leaf_max_bytes];
};

void expect_vector(const vector3d& v, float x, float y, float z, float eps = 1e-5f) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

void put(box_node& b, uint32_t at, const void* v, size_t n) { std::memcpy(b.bytes + at, v, n); }
// Maps 0..70 onto the full 16-bit range, so one step is about 0.00107. An extent of 1 becomes
// 936.2, is rounded to 936 and so stands for 0.99977. Values above 70 would not fit.
uint16_t small_extent(float h) { return static_cast<uint16_t>(std::lround(h * 65535.0 / 70.0)); }
// The two scales differ so that -1 becomes -32768 and 1 becomes 32767, the two ends of int16_t,
// without overflow.
int16_t small_axis(float c) { return static_cast<int16_t>(c < 0 ? std::lround(c * 32768.0) : std::lround(c * 32767.0)); }

// The world box centre (10, 0, -5), half extents (1, 2, 3), in each of the
// six encodings: the turned kinds hold it with their x axis along world z
// (half 3) and their z axis along world -x (half 1).
box_node box_of_kind(uint8_t kind, uint16_t flags = 0) {
  box_node b;
  std::memset(b.bytes, 0, sizeof b.bytes);
  b.bytes[0] = kind;
  put(b, 2, &flags, 2);
  const float centre[3] = {10, 0, -5};
  put(b, 20, centre, 12);
  const float aligned[3] = {1, 2, 3}, turned[3] = {3, 2, 1};
  // One row for each box axis: x is (0, 0, 1), y is (0, 1, 0) and z is (-1, 0, 0). With these, the
  // turned extents (3, 2, 1) span the same world box as (1, 2, 3) unturned.
  const float axes[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  switch (kind) {
    case 4: {
      const uint16_t h[3] = {small_extent(1), small_extent(2), small_extent(3)};
      put(b, 42, h, 6);
      break;
    }
    case 5:
      put(b, 44, aligned, 12);
      break;
    case 6: {
      int16_t a[9];
      for (int i = 0; i < 9; ++i) a[i] = small_axis(axes[i]);
      put(b, 40, a, 18);
      const uint16_t h[3] = {small_extent(3), small_extent(2), small_extent(1)};
      put(b, 58, h, 6);
      break;
    }
    // Kinds 7, 8 and 9 share this layout: nine float axis components from byte 40, then three half
    // extents from byte 76. Kind 0, used in the last test, lands here too.
    default:
      put(b, 40, axes, 36);
      put(b, 76, turned, 12);
      break;
  }
  return b;
}

constexpr uint8_t box_kinds[] = {4, 5, 6, 7, 8, 9};

// ---- local tests ----

TEST(BoxLeafLocal, SegmentTestTable) {
  const vector3d h(1, 1, 1);
  // minus tells which side of the axis the crossed face is on. t, axis and minus are compared only
  // in rows that expect a hit, so the zeros in the other rows carry no meaning.
  struct row {
    vector3d start, end;
    bool start_inside;
    bool hit;
    float t;
    int32_t axis;
    bool minus;
  } rows[] = {
      {{-3, 0, 0}, {3, 0, 0}, false, true, 1.0f / 3, 0, true},
      {{0, 3, 0}, {0, -3, 0}, false, true, 1.0f / 3, 1, false},
      {{-3, -3, 0}, {3, 3, 0}, false, true, 1.0f / 3, 0, true},  // tie: x before y
      {{-3, 1, 0}, {3, 1, 0}, false, true, 1.0f / 3, 0, true},   // along the face y = 1
      {{0, 0, 0}, {3, 0, 0}, false, false, 0, 0, false},          // starts inside
      {{0, 0, 0}, {3, 0, 0}, true, true, 1.0f / 3, 0, false},     // leaves through +x
      {{0, 0, 0}, {0, 0, -4}, true, true, 0.25f, 2, true},        // leaves through -z
      {{0, 0, 0}, {0.5f, 0, 0}, false, false, 0, 0, false},       // wholly inside
      {{0, 0, 0}, {0.5f, 0, 0}, true, false, 0, 0, false},
      {{0, 2.5f, 0}, {2.5f, 0, 0}, false, false, 0, 0, false},    // past the edge: a cross axis separates
      {{-3, 0, 0}, {-2, 0, 0}, false, false, 0, 0, false},        // short of the box
  };
  for (const row& r : rows) {
    const vector3d a(-r.start.x, -r.start.y, -r.start.z);  // centre - start (centre 0)
    float t = -1;
    int32_t axis = -1;
    bool minus = false;
    const bool hit = local_box_segment_test(a, r.end, h, r.start_inside, t, axis, minus);
    ASSERT_EQ(hit, r.hit) << r.start.x << " " << r.start.y << " -> " << r.end.x << " " << r.end.y;
    if (!hit) continue;
    EXPECT_NEAR(t, r.t, 1e-6f);
    EXPECT_EQ(axis, r.axis);
    EXPECT_EQ(minus, r.minus);
  }
  // hits: the crossing from outside only; overlaps: any part inside.
  EXPECT_TRUE(local_box_segment_hits(vector3d(3, 0, 0), vector3d(3, 0, 0), h));
  EXPECT_FALSE(local_box_segment_hits(vector3d(0, 0, 0), vector3d(3, 0, 0), h));
  EXPECT_TRUE(local_box_segment_overlaps(vector3d(-0.2f, 0, 0), vector3d(0.5f, 0, 0), h));
  // From (0, 2.5, 0) to (2.5, 0, 0) the segment keeps x + y = 2.5, while the nearest edge has x +
  // y = 2.
  EXPECT_FALSE(local_box_segment_overlaps(vector3d(0, -2.5f, 0), vector3d(2.5f, 0, 0), h));
}

TEST(BoxLeafLocal, SphereTestInsideTakesTheFacesOfLeastMargin) {
  vector3d p, n;
  float depth = 0;
  ASSERT_TRUE(local_box_sphere_test(vector3d(1, 1, 2), vector3d(0.5f, 0.5f, 0), 0.25f, p, n, &depth));
  expect_vector(n, 0.70710677f, 0.70710677f, 0);
  expect_vector(p, 1, 1, 0);
  EXPECT_NEAR(depth, -0.70710677f - 0.25f, 1e-6f);
  // The margins are 0.1, 1 and 0.9, so x alone is least, and the negative x of the centre picks
  // the minus face.
  ASSERT_TRUE(local_box_sphere_test(vector3d(1, 1, 1), vector3d(-0.9f, 0, 0.1f), 0.5f, p, n, &depth));
  expect_vector(n, -1, 0, 0);
  expect_vector(p, -1, 0, 0.1f);
  EXPECT_NEAR(depth, -0.1f - 0.5f, 1e-6f);
  // Outside: the nearest box point, depth = distance - r.
  ASSERT_TRUE(local_box_sphere_test(vector3d(1, 1, 1), vector3d(3, 0, 0), 2.5f, p, n, nullptr));
  expect_vector(p, 1, 0, 0);
  expect_vector(n, 1, 0, 0);
  EXPECT_FALSE(local_box_sphere_test(vector3d(1, 1, 1), vector3d(3, 0, 0), 1.9f, p, n, &depth));
  EXPECT_TRUE(local_box_sphere_overlap(vector3d(1, 1, 1), vector3d(2, 2, 1), 2.0f));  // touches the edge
  EXPECT_FALSE(local_box_sphere_overlap(vector3d(1, 1, 1), vector3d(2, 2, 1), 1.99f));
}

// ---- the methods of the six kinds: one world box, six encodings ----

TEST(BoxLeafMethods, SegmentTestsAgreeOverTheSixKinds) {
  // The box spans x 9..11, y -2..2 and z -8..-2. The first row meets x = 9 after 9 of 20 units,
  // hence 0.45. The third falls from z = 10 to the face at -2, 12 of 20 units, hence 0.6. The
  // fifth starts at the centre and leaves at x = 11 after 1 of 10.
  struct row {
    vector3d p0, p1;
    bool start_inside;
    bool hit;
    vector3d point, normal;
    float fraction;
  } rows[] = {
      {{0, 0, -5}, {20, 0, -5}, false, true, {9, 0, -5}, {-1, 0, 0}, 0.45f},
      {{10, 10, -5}, {10, -10, -5}, false, true, {10, 2, -5}, {0, 1, 0}, 0.4f},
      {{10.5f, 1, 10}, {10.5f, 1, -10}, false, true, {10.5f, 1, -2}, {0, 0, 1}, 0.6f},
      {{10, 0, -5}, {20, 0, -5}, false, false, {}, {}, 0},
      {{10, 0, -5}, {20, 0, -5}, true, true, {11, 0, -5}, {1, 0, 0}, 0.1f},
      {{10, 0, -5}, {10.5f, 0, -5}, true, false, {}, {}, 0},
      {{0, 5, -5}, {20, 5, -5}, false, false, {}, {}, 0},
  };
  for (uint8_t kind : box_kinds) {
    const box_node b = box_of_kind(kind);
    subdivision_methods& m = subdivision_methods_of(b.bytes);
    // Kinds 4 and 6 hold their extents in 16 bits, and kind 6 its axes as well, so their results
    // are less exact.
    const float eps = kind == 4 || kind == 6 ? 2e-3f : 1e-5f;
    for (const row& r : rows) {
      vector3d p, n;
      float f = -1;
      ASSERT_EQ(m.segment_test(b.bytes, r.p0, r.p1, p, n, &f, r.start_inside), r.hit) << int(kind);
      if (r.hit) {
        // The segments are up to 20 long, so an error in the fraction can grow twentyfold in the
        // point.
        expect_vector(p, r.point.x, r.point.y, r.point.z, 20 * eps);
        expect_vector(n, r.normal.x, r.normal.y, r.normal.z, eps);
        EXPECT_NEAR(f, r.fraction, eps) << int(kind);
      }
    }
    EXPECT_TRUE(m.segment_hits(b.bytes, vector3d(0, 0, -5), vector3d(20, 0, -5)));
    EXPECT_FALSE(m.segment_hits(b.bytes, vector3d(10, 0, -5), vector3d(20, 0, -5)));  // starts inside
    expect_vector(m.get_node_centre(b.bytes), 10, 0, -5);
  }
}

TEST(BoxLeafMethods, SphereTestsAgreeOverTheSixKinds) {
  for (uint8_t kind : box_kinds) {
    const box_node b = box_of_kind(kind);
    subdivision_methods& m = subdivision_methods_of(b.bytes);
    const float eps = kind == 4 || kind == 6 ? 2e-3f : 1e-5f;
    vector3d p, n;
    float depth = 0;
    // Inside, nearest the +y face (margin 0.5): a negative depth.
    ASSERT_TRUE(m.sphere_test(b.bytes, vector3d(10, 1.5f, -5), 0.25f, p, n, &depth)) << int(kind);
    expect_vector(p, 10, 2, -5, eps);
    expect_vector(n, 0, 1, 0, eps);
    EXPECT_NEAR(depth, -0.75f, eps);
    // Outside the -z face.
    ASSERT_TRUE(m.sphere_test(b.bytes, vector3d(10, 0, -9), 1.5f, p, n, &depth));
    expect_vector(p, 10, 0, -8, 20 * eps);
    expect_vector(n, 0, 0, -1, eps);
    // The centre is 1 beyond the face at z = -8, so the depth is 1 - 1.5 = -0.5, and a radius of
    // 0.9 falls short.
    EXPECT_NEAR(depth, -0.5f, 20 * eps);
    EXPECT_FALSE(m.sphere_test(b.bytes, vector3d(10, 0, -9), 0.9f, p, n, &depth));
    // The centre is 1 outside along x and 1 along y, about 1.414 from the edge, so 1.5 reaches it
    // and 1.4 does not.
    EXPECT_TRUE(m.sphere_overlaps(b.bytes, vector3d(12, 3, -5), 1.5f));
    EXPECT_FALSE(m.sphere_overlaps(b.bytes, vector3d(12, 3, -5), 1.4f));
  }
}

TEST(BoxLeafMethods, AnExcludedLeafMissesEveryTest) {
  for (uint8_t kind : box_kinds) {
    const box_node b = box_of_kind(kind, 0x01);
    subdivision_methods& m = subdivision_methods_of(b.bytes);
    // The sevens show whether a refused test has written to its outputs.
    vector3d p(7, 7, 7), n(7, 7, 7);
    EXPECT_FALSE(m.sphere_test(b.bytes, vector3d(10, 0, -5), 1, p, n, nullptr));
    EXPECT_FALSE(m.sphere_overlaps(b.bytes, vector3d(10, 0, -5), 1));
    EXPECT_FALSE(m.segment_test(b.bytes, vector3d(0, 0, -5), vector3d(20, 0, -5), p, n, nullptr, true));
    EXPECT_FALSE(m.segment_hits(b.bytes, vector3d(0, 0, -5), vector3d(20, 0, -5)));
    closest_points_pair_t pair{};
    EXPECT_FALSE(m.capsule_test(b.bytes, {vector3d(10, 0, -5), vector3d(10, 1, -5), 1}, &pair));
    closest_features_record record{};
    EXPECT_FALSE(m.closest_features(b.bytes, vector3d(20, 0, 0), vector3d(20, 0, 0), record));
    expect_vector(p, 7, 7, 7);  // untouched
    expect_vector(leaf_node_closest_point(b.bytes, vector3d(20, 0, -5)), 20, 0, -5);
  }
}

TEST(BoxLeafMethods, IntersectsSegmentWhenAnyPartLiesInTheBox) {
  // The box spans x 9..11, y -2..2, z -8..-2 in every encoding.
  struct segment_case {
    const char* what;
    vector3d a, b;
    bool meets;
  };
  // The last case passes the slab checks and misses only by a cross axis: seen from the centre the
  // segment keeps x + z = 5, while the nearest edge has 1 + 3 = 4.
  const segment_case cases[] = {
      {"through the middle", vector3d(10, 0, -20), vector3d(10, 0, 10), true},
      {"wholly inside", vector3d(9.5f, -1, -6), vector3d(10.5f, 1, -4), true},
      {"starting inside, leaving", vector3d(10, 0, -5), vector3d(30, 0, -5), true},
      {"passing beside it", vector3d(12, 0, -20), vector3d(12, 0, 10), false},
      {"ending short of it", vector3d(10, 0, -20), vector3d(10, 0, -9), false},
      {"past a corner", vector3d(10, 0, 0), vector3d(13, 0, -3), false},
  };
  for (uint8_t kind : box_kinds) {
    const box_node b = box_of_kind(kind);
    for (const segment_case& c : cases) {
      SCOPED_TRACE(testing::Message() << "kind " << int(kind) << ": " << c.what);
      EXPECT_EQ(leaf_node_intersects_segment(b.bytes, c.a, c.b), c.meets);
      // Swapping the ends only negates the half direction, which enters the test through absolute
      // values.
      EXPECT_EQ(leaf_node_intersects_segment(b.bytes, c.b, c.a), c.meets);  // either way round
    }
    const box_node excluded = box_of_kind(kind, 0x01);
    EXPECT_FALSE(leaf_node_intersects_segment(excluded.bytes, cases[0].a, cases[0].b));
  }
}

TEST(BoxLeafMethods, ClosestFeaturesWorkedExamples) {
  box_node unit;
  aabb_large_leaf_init(unit.bytes, 0, 0, nullptr, vector3d(0, 0, 0), vector3d(1, 1, 1));
  subdivision_methods& m = subdivision_methods_of(unit.bytes);
  closest_features_record r{};
  // A stale count, so that the check after the call shows it was overwritten.
  r.count = 9;
  // p0 is the centre and clamps to itself. p1 lies beyond the plus x and plus y faces, so the
  // centre is projected onto each of them, in axis order.
  ASSERT_TRUE(m.closest_features(unit.bytes, vector3d(0, 0, 0), vector3d(5, 5, 0), r));
  ASSERT_EQ(r.count, 2u);
  expect_vector(r.entries[0].point, 1, 0, 0);
  expect_vector(r.entries[0].normal, 1, 0, 0);
  expect_vector(r.entries[1].point, 0, 1, 0);
  expect_vector(r.entries[1].normal, 0, 1, 0);
  ASSERT_TRUE(m.closest_features(unit.bytes, vector3d(3, 0.5f, 0), vector3d(3, 0.5f, 0), r));
  ASSERT_EQ(r.count, 1u);
  expect_vector(r.entries[0].point, 1, 0.5f, 0);
  expect_vector(r.entries[0].normal, 1, 0, 0);
  // A candidate within 0.1 of one taken is dropped.
  ASSERT_TRUE(m.closest_features(unit.bytes, vector3d(0.95f, 1, 0), vector3d(5, 5, 0), r));
  // p0 clamps to (0.95, 1, 0). The x candidate (1, 1, 0) is taken first, and the y candidate
  // (0.95, 1, 0) is only 0.05 away from it.
  EXPECT_EQ(r.count, 1u);
  // p1 inside: nothing, the count set to 0.
  EXPECT_FALSE(m.closest_features(unit.bytes, vector3d(3, 0, 0), vector3d(0.5f, 0, 0), r));
  EXPECT_EQ(r.count, 0u);
  // Turned kinds give world points and the box's axes as normals.
  const box_node t = box_of_kind(7);
  ASSERT_TRUE(subdivision_methods_of(t.bytes).closest_features(t.bytes, vector3d(30, 0, -5), vector3d(30, 0, -5), r));
  ASSERT_EQ(r.count, 1u);
  expect_vector(r.entries[0].point, 11, 0, -5);
  // World +x is the minus side of this box's z axis (-1, 0, 0), so the normal is that axis
  // negated.
  expect_vector(r.entries[0].normal, 1, 0, 0);
  // World x and y are both outside, but both candidates are the same point (11, 2, -5), so a
  // single entry remains.
  expect_vector(leaf_node_closest_point(t.bytes, vector3d(30, 9, -5)), 11, 2, -5);
  expect_vector(leaf_node_closest_point(t.bytes, vector3d(10.5f, 1, -5)), 10.5f, 1, -5);  // inside
}

// ---- the capsule test against a double-precision oracle ----

struct dvec {
  double x, y, z;
};

// Squared distance from a point to the box, in double.
double box_distance_squared(const box_leaf_frame& f, const vector3d& centre, const dvec& p) {
  const dvec d{p.x - centre.x, p.y - centre.y, p.z - centre.z};
  const double h[3] = {f.half.x, f.half.y, f.half.z};
  double g = 0;
  for (int i = 0; i < 3; ++i) {
    const vector3d& a = f.axis[i];
    const double l = f.rotated ? a.x * d.x + a.y * d.y + a.z * d.z : (i == 0 ? d.x : (i == 1 ? d.y : d.z));
    const double out = std::fabs(l) - h[i];
    if (out > 0) g += out * out;
  }
  return g;
}

// The least squared distance from the segment to the box: a scan, then a
// golden-section search around the best sample (the distance is convex
// along the segment).
double segment_box_distance_squared(const box_leaf_frame& f, const vector3d& centre, const vector3d& a,
                                    const vector3d& b) {
  auto at = [&](double t) {
    return box_distance_squared(f, centre, {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
  };
  double lo = 0, hi = 1;
  // Each round drops the outer part next to the larger sample, which is valid only because the
  // distance is convex. The interval shrinks to about 0.618 of its length, so 200 rounds go down
  // to the limits of double.
  for (int i = 0; i < 200; ++i) {
    const double m1 = lo + (hi - lo) * 0.381966, m2 = lo + (hi - lo) * 0.618034;
    if (at(m1) < at(m2))
      hi = m2;
    else
      lo = m1;
  }
  // The ends are tried as well, since the search may only come close to t = 0 or 1.
  return std::fmin(at((lo + hi) / 2), std::fmin(at(0), at(1)));
}

TEST(BoxLeafMethods, CapsuleTestFindsTheClosestPairOfTheOracle) {
  // The seed is fixed, so a failing case number i can be found again on the next run of the same
  // build.
  std::mt19937 rng(29);
  std::uniform_real_distribution<float> u(-8, 8), e(0.2f, 3), r(0.1f, 4);
  int compared = 0;
  for (int i = 0; i < 600; ++i) {
    box_node b;
    const vector3d centre(u(rng) * 0.25f, u(rng) * 0.25f, u(rng) * 0.25f);
    if (i % 2 == 0) {
      aabb_large_leaf_init(b.bytes, 0, 0, nullptr, centre, vector3d(e(rng), e(rng), e(rng)));
    } else {
      // Three orthogonal axes from a random turn about y, then about x.
      const float yaw = u(rng), pitch = u(rng);
      const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
      // The three vectors are orthonormal: x dot y is -cy * sy * sp + sy * cy * sp = 0, and z is x
      // cross y. A change to one must keep this, or the decoded frame is no longer a rotation.
      const vector3d x(cy, 0, sy), y(-sy * sp, cp, cy * sp), z(-sy * cp, -sp, cy * cp);
      const float hx = e(rng), hy = e(rng), hz = e(rng);
      obb_large_leaf_init(b.bytes, 0, 0, nullptr, centre, vector3d(x.x * hx, x.y * hx, x.z * hx),
                          vector3d(y.x * hy, y.y * hy, y.z * hy), vector3d(z.x * hz, z.y * hz, z.z * hz));
    }
    const collision_capsule_shape cap{vector3d(u(rng), u(rng), u(rng)), vector3d(u(rng), u(rng), u(rng)), r(rng)};
    const box_leaf_frame f = leaf_node_decode(b.bytes);
    const double oracle = segment_box_distance_squared(f, centre, cap.a, cap.b);
    if (oracle < 1e-4) continue;  // the axis meets the box: the inside rule applies
    closest_points_pair_t pair{};
    // A squared distance is not negative, so a pair that was never written would show up in the
    // comparison.
    pair.distance_squared = -1;
    const bool hit = subdivision_methods_of(b.bytes).capsule_test(b.bytes, cap, &pair);
    // Repeats the bounding sphere of capsule_test in double, to tell beforehand whether the method
    // gives up before it fills the pair.
    const double bound = 0.5 * std::sqrt(double((cap.b.x - cap.a.x) * (cap.b.x - cap.a.x) +
                                                 (cap.b.y - cap.a.y) * (cap.b.y - cap.a.y) +
                                                 (cap.b.z - cap.a.z) * (cap.b.z - cap.a.z))) +
                         cap.radius;
    const double pre = box_distance_squared(f, centre, {(cap.a.x + cap.b.x) / 2.0, (cap.a.y + cap.b.y) / 2.0,
                                                       (cap.a.z + cap.b.z) / 2.0});
    if (std::fabs(pre - bound * bound) < 1e-3) continue;  // the pre-test's own rounding decides
    if (pre > bound * bound) {
      EXPECT_FALSE(hit) << i;  // the bounding sphere misses: no pair is sought
      continue;
    }
    ++compared;
    EXPECT_NEAR(pair.distance_squared, oracle, 1e-3 + 1e-3 * oracle) << i;
    // The pair is a point of the axis and a point on the box.
    const double on_box = box_distance_squared(f, centre, {pair.triangle_point.x, pair.triangle_point.y,
                                                           pair.triangle_point.z});
    EXPECT_LT(on_box, 1e-4) << i;
    const double pair_gap = std::pow(pair.triangle_point.x - pair.axis_point.x, 2) +
                            std::pow(pair.triangle_point.y - pair.axis_point.y, 2) +
                            std::pow(pair.triangle_point.z - pair.axis_point.z, 2);
    // Ties the two reported points to the reported distance; each could be plausible alone and
    // still not belong together.
    EXPECT_NEAR(pair_gap, pair.distance_squared, 1e-3 + 1e-3 * oracle) << i;
    EXPECT_NEAR(std::sqrt(pair.push_direction.length_squared()), 1.0f, 1e-4f);
    // The push direction runs from the axis towards the box.
    const float along = pair.push_direction.x * (pair.triangle_point.x - pair.axis_point.x) +
                        pair.push_direction.y * (pair.triangle_point.y - pair.axis_point.y) +
                        pair.push_direction.z * (pair.triangle_point.z - pair.axis_point.z);
    EXPECT_GT(along, 0.0f) << i;
    // The expected answer uses the method's own squared distance, so this checks the strict
    // comparison with the radius without needing a tolerance.
    EXPECT_EQ(hit, double(cap.radius) * cap.radius > pair.distance_squared) << i;
  }
  // If nearly all cases were skipped above, the loop would pass without comparing anything; this
  // sets a lower limit.
  EXPECT_GT(compared, 150);
}

// In the first call the end at x = 4 is 1 away from the face at 5, and 1.5 squared exceeds 1. In
// the second the end at x = 1 has a slab coordinate of 0.2 and is 4 away, and 1 squared does not
// exceed 16.
TEST(BoxLeafMethods, CapsuleInsideTheBoxIsPushedThroughTheNearestFace) {
  box_node b;
  aabb_large_leaf_init(b.bytes, 0, 0, nullptr, vector3d(0, 0, 0), vector3d(5, 5, 5));
  subdivision_methods& m = subdivision_methods_of(b.bytes);
  closest_points_pair_t pair{};
  // The end (4, 0, 0) lies deepest along x (0.8 of the half extent).
  EXPECT_TRUE(m.capsule_test(b.bytes, {vector3d(0, 0, 0), vector3d(4, 0, 0), 1.5f}, &pair));
  expect_vector(pair.axis_point, 4, 0, 0);
  expect_vector(pair.triangle_point, 5, 0, 0);
  expect_vector(pair.face_normal, 1, 0, 0);
  EXPECT_NEAR(pair.distance_squared, 1.0f, 1e-5f);
  // Farther than the radius from that face: no contact.
  EXPECT_FALSE(m.capsule_test(b.bytes, {vector3d(0, 0, 0), vector3d(1, 0, 0), 1}, &pair));
}

TEST(BoxLeafMethods, CapsuleAgainstAFlatBoxStaysFinite) {
  // No extent along y: the slab coordinate on that axis is 0, never NaN.
  box_node b;
  // With half extent 0 along y the squared length of that axis is 0, and dividing by it would give
  // 0 / 0.
  aabb_large_leaf_init(b.bytes, 0, 0, nullptr, vector3d(0, 0, 0), vector3d(2, 0, 2));
  closest_points_pair_t pair{};
  EXPECT_TRUE(subdivision_methods_of(b.bytes).capsule_test(b.bytes, {vector3d(-1, 1, 0), vector3d(1, 1, 0), 1.5f},
                                                           &pair));
  EXPECT_TRUE(std::isfinite(pair.distance_squared));
  EXPECT_TRUE(std::isfinite(pair.face_normal.x) && std::isfinite(pair.face_normal.y));
  EXPECT_TRUE(std::isfinite(pair.axis_point.x) && std::isfinite(pair.triangle_point.y));
}

// ---- box operations ----

TEST(BoxLeaf, TransformWritesAKindSevenOfTheMovedBox) {
  // A small aligned box goes in, so the result has to change to a kind that can hold turned axes,
  // while the flag byte 0x20 has to come through unchanged.
  const box_node small = box_of_kind(4, 0x20);
  uint8_t surface[6] = {1, 2, 3, 4, 5, 6};
  box_node src = small;
  std::memcpy(src.bytes + 32, surface, 6);
  matrix4x4 t;
  t.set_rotation_about_axis(vector3d(0, 1, 0), 0.7f);
  t.m[3][0] = 4;
  t.m[3][1] = -2;
  t.m[3][2] = 9;
  box_node out;
  ASSERT_TRUE(leaf_node_transform(src.bytes, t, out.bytes));
  EXPECT_EQ(out.bytes[0], box_kind_obb_large);
  EXPECT_EQ(out.bytes[2], 0x20);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(leaf_node_surface_byte(out.bytes, i), surface[i]);
  vector3d before[8], after[8];
  leaf_node_get_corners(src.bytes, before);
  leaf_node_get_corners(out.bytes, after);
  for (int i = 0; i < 8; ++i) {
    const vector3d& p = before[i];
    // Points are row vectors here, with the translation in row 3 of the matrix. Corners are
    // matched by index, so both calls must list them in the same order. The rounding of the small
    // extents does not matter, because before is decoded from the same bytes.
    expect_vector(after[i], p.x * t.m[0][0] + p.y * t.m[1][0] + p.z * t.m[2][0] + t.m[3][0],
                  p.x * t.m[0][1] + p.y * t.m[1][1] + p.z * t.m[2][1] + t.m[3][1],
                  p.x * t.m[0][2] + p.y * t.m[1][2] + p.z * t.m[2][2] + t.m[3][2], 1e-4f);
  }
}

TEST(BoxLeaf, FrameMatrixAndVolume) {
  const box_node t = box_of_kind(9);
  vector4 half, rows[3];
  ASSERT_TRUE(leaf_node_get_box_frame(t.bytes, half, rows));
  EXPECT_EQ(half.x, 3.0f);
  EXPECT_EQ(half.w, 0.0f);
  // Row 0 holds the x components of the three axes.
  EXPECT_EQ(rows[0].z, -1.0f);
  EXPECT_EQ(rows[2].x, 1.0f);
  const box_node a = box_of_kind(5);
  // The return value tells a turned box from an aligned one: true for kind 9 above, false for kind
  // 5. The half extents are filled in either way.
  EXPECT_FALSE(leaf_node_get_box_frame(a.bytes, half, rows));
  EXPECT_EQ(half.z, 3.0f);
  matrix4x4 m;
  vector3d extents;
  leaf_node_get_matrix(t.bytes, m, extents);
  expect_vector(extents, 3, 2, 1);
  // Here the box axes are the rows, the transpose of the layout checked above. The entry is 1 and
  // not 3, so the axes are unit length and the extents come separately.
  EXPECT_EQ(m.m[0][2], 1.0f);
  EXPECT_EQ(m.m[3][0], 10.0f);
  EXPECT_EQ(m.m[3][3], 1.0f);
  // The full edges are 6, 4 and 2, so the volume is 8 times the product of the half extents.
  EXPECT_FLOAT_EQ(environment_box_volume(t.bytes), 48.0f);
  float axes[9];
  leaf_node_get_obb(t.bytes, axes);
  // The box ends at x = 11, so a sphere of radius 1 at x = 12 just touches it, which counts; 0.1
  // farther out it misses.
  EXPECT_TRUE(scaled_box_sphere_overlap(axes, vector3d(10, 0, -5), vector3d(12, 0, -5), 1.0f));
  EXPECT_FALSE(scaled_box_sphere_overlap(axes, vector3d(10, 0, -5), vector3d(12.1f, 0, -5), 1.0f));
  // A segment wholly inside overlaps; one past the corner does not.
  EXPECT_TRUE(oriented_box_segment_overlaps(vector3d(10, 0, -5), vector3d(10.5f, 1, -6), vector3d(10, 0, -5), axes));
  // Seen from the centre the segment keeps x + y = 3.5, while the nearest edge has 1 + 2 = 3.
  EXPECT_FALSE(oriented_box_segment_overlaps(vector3d(10, 3.5f, -5), vector3d(12.5f, 1, -5), vector3d(10, 0, -5),
                                             axes));
}

// ---- the kind table ----

struct counting_visitor : subdivision_visitor {
  int calls = 0;
  // The comma expression counts the call and then returns visit_go_on, so a walk that stops early
  // does so by itself and not on the visitor's word.
  uint32_t visit(void*) override { return ++calls, visit_go_on; }
};

// The other bytes still describe a valid box of kind 5, so only the kind byte can cause the
// misses. 0x80 | 13 is kind 13 with the flag bit set, which must not change the outcome.
TEST(SubdivisionMethods, KindsWithoutANodeStopEveryWalkAndMissEveryTest) {
  for (uint8_t kind : {uint8_t(0), uint8_t(13), uint8_t(0x80 | 13), uint8_t(40), uint8_t(127)}) {
    box_node b = box_of_kind(5);
    b.bytes[0] = kind;
    subdivision_methods& m = subdivision_methods_of(b.bytes);
    counting_visitor v;
    EXPECT_EQ(m.visit_point(b.bytes, vector3d(10, 0, -5), v), visit_stop);
    EXPECT_EQ(m.visit_all(b.bytes, v, 0), visit_stop);
    EXPECT_EQ(m.visit_segment(b.bytes, vector3d(0, 0, 0), vector3d(1, 1, 1), v), visit_stop);
    EXPECT_EQ(m.visit_sphere(b.bytes, vector3d(0, 0, 0), 100, v), visit_stop);
    EXPECT_EQ(v.calls, 0);
    vector3d p, n;
    EXPECT_FALSE(m.sphere_test(b.bytes, vector3d(10, 0, -5), 5, p, n, nullptr));
    EXPECT_FALSE(subdivision_node_is_box(b.bytes));
    // The node's bytes hold the centre (10, 0, -5), so a zero result shows that they are not used
    // for these kinds.
    expect_vector(m.get_node_centre(b.bytes), 0, 0, 0);
  }
  for (uint8_t kind : box_kinds) {
    box_node b = box_of_kind(kind);
    b.bytes[0] |= 0x80;  // the flag bit is masked off
    EXPECT_TRUE(subdivision_node_is_box(b.bytes));
    // Compares addresses, so the lookup has to return the very table entry of the kind without its
    // flag bit.
    EXPECT_EQ(&subdivision_methods_of(b.bytes), subdivision_methods_by_kind[kind]);
  }
  box_node parent = box_of_kind(0);
  counting_visitor v;
  // This call gives visit_go_on, whereas visit_point on a node of kind 0 gave visit_stop above.
  EXPECT_EQ(subdivision_child_visit_point(parent.bytes, 0, vector3d(0, 0, 0), v), visit_go_on);
}

}  // namespace
