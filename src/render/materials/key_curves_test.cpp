/*
 * Checks the samplers against values worked out by hand. keys_of lends a mash_vector the storage
 * of a std::vector, and the tests sample through it: after the floor and the bare cubics come
 * wrapping, phases out of range, clamped ends, missing keys, the fourth vector component and the
 * matrix blends. Several outputs start from a value the curve would not yield, so a sampler that
 * writes nothing shows up.
 */
#include "render/materials/key_curves.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// A key vector over test-owned elements (as a loaded one points into its
// pack), emptied again before it goes so nothing is freed.
template <class T>
struct keys_of {
  std::vector<T> elements;
  mash_vector<T> v{};
  explicit keys_of(std::vector<T> e) : elements(std::move(e)) {
    v.count = v.capacity = static_cast<uint32_t>(elements.size());
    v.data = elements.empty() ? nullptr : elements.data();
    v.in_place_extent = 0xFFFFFFFFu;
  }
  // This body runs before the members' destructors, so v is already empty when its own runs, and
  // elements then releases the storage.
  ~keys_of() {
    v.data = nullptr;
    v.count = v.capacity = 0;
  }
  int32_t n() const { return static_cast<int32_t>(elements.size()); }
};

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

TEST(KeyCurves, CowbellFloorIsATrueFloorAlsoBelowZero) {
  // The telling values are those where rounding to nearest lands too high: 0.9999999 rounds to 1,
  // -1e-9 to zero, and 8388607.5, the largest float with a fraction, is a tie that goes to
  // 8388608. The step down by one then corrects them.
  const struct {
    float x;
    double floor;
  } cases[] = {{0.0f, 0.0}, {0.25f, 0.0}, {0.9999999f, 0.0}, {2.0f, 2.0}, {-0.5f, -1.0},
               {-3.0f, -3.0}, {-2.75f, -3.0}, {1e10f, 1e10}, {-1e-9f, -1.0}, {8388607.5f, 8388607.0}};
  for (const auto& c : cases) EXPECT_EQ(cowbell_floor(c.x), c.floor) << c.x;
}

TEST(KeyCurves, TheCubicsPassThroughTheirMiddleKeys) {
  for (const float f : {0.0f, 1.0f}) {
    const float want = f == 0.0f ? 2.5f : -1.25f;
    // The inputs are multiples of a quarter, so the sums are exact: at f = 1, a0 = -0.25, a1 =
    // 4.75 and a2 = -8.25, and adding 2.5 gives -1.25.
    EXPECT_EQ(cubic_interpolate(7.0f, 2.5f, -1.25f, 3.0f, f), want);
    EXPECT_EQ(key_cubic(7.0f, 2.5f, -1.25f, 3.0f, f), want);
    EXPECT_EQ(flicker_cubic(7.0f, 2.5f, -1.25f, 3.0f, f), want);
  }
  // Not a spline that keeps straight lines: through 0, 1, 2, 3 it is
  // 2f^3 - 3f^2 + 2f + 1, straight only at the middle.
  EXPECT_FLOAT_EQ(cubic_interpolate(0, 1, 2, 3, 0.5f), 1.5f);
  // 2/64 - 3/16 + 2/4 + 1 = 1.34375, where a straight line would give 1.25.
  EXPECT_FLOAT_EQ(key_cubic(0, 1, 2, 3, 0.25f), 1.34375f);
  EXPECT_FLOAT_EQ(flicker_cubic(0, 1, 2, 3, 0.75f), 1.65625f);
  EXPECT_FLOAT_EQ(cubic_interpolate(0, 1, 2, 3, 0.75f), 1.65625f);
}

TEST(KeyCurves, LoopSamplersWrapFromTheLastKeyIntoTheFirst) {
  keys_of<key_color> colours({{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}});
  key_color c{};
  linear_loop_sample_color(c, colours.v, colours.n(), 0.9f);  // x 3.6: 0.4 K3 + 0.6 K0
  EXPECT_NEAR(c.r, 1.2f, 1e-5f);
  EXPECT_NEAR(c.a, 1.2f, 1e-5f);

  keys_of<key_pair> one({{4.0f, -2.0f}});
  for (const float t : {0.0f, 0.3f, 0.99f}) {
    key_pair p{};
    // The four wrapped indices land on the one key, so the coefficients cancel to zero and the key
    // comes back exactly, whatever t is.
    cubic_loop_sample_pair(p, one.v, one.n(), t);
    EXPECT_EQ(p.x, 4.0f);
    EXPECT_EQ(p.y, -2.0f);
  }

  // Two keys: key 0 at phase 0, key 1 at 0.5, and the material animation's
  // float sampler agrees with the light sampler.
  keys_of<float> two({1.0f, 5.0f});
  float v = -1;
  cubic_loop_sample_float(v, two.v, two.n(), 0.0f);
  EXPECT_EQ(v, 1.0f);
  cubic_loop_sample_float(v, two.v, two.n(), 0.5f);
  EXPECT_EQ(v, 5.0f);
  const float* bare = two.elements.data();
  cubic_loop_sample_float_array(v, &bare, two.n(), 0.5f);
  EXPECT_EQ(v, 5.0f);
  cyclic_curve_sample_float(v, two.v, two.n(), 0.5f);
  EXPECT_EQ(v, 5.0f);
}

TEST(KeyCurves, APhaseThatIsNotFiniteOrBelowZeroStillReadsKeysInRange) {
  keys_of<float> keys({1.0f, 2.0f, 4.0f, 8.0f});
  float at_zero = 0;
  cubic_loop_sample_float(at_zero, keys.v, keys.n(), 0.0f);
  for (const float t : {nan, inf, -inf}) {
    float v = -99;
    cubic_loop_sample_float(v, keys.v, keys.n(), t);
    EXPECT_EQ(v, at_zero) << t;
    key_pair p{-99, -99};
    // Three is the fewest keys that reach the cubic; two would be blended linearly.
    keys_of<key_pair> pairs({{1, 1}, {2, 2}, {3, 3}});
    cubic_clamp_sample_pair(p, pairs.v, pairs.n(), t);
    EXPECT_TRUE(std::isfinite(p.x)) << t;
    open_curve_sample_float(v, keys.v, keys.n(), t);
    EXPECT_TRUE(std::isfinite(v)) << t;
  }
  // Below zero a loop keeps wrapping: -0.1 lies between key 3 and key 0.
  float v = 0;
  // x is -0.4, so the floor is -1 and f is 0.6; indices -2 to 1 wrap to keys 2, 3, 0, 1, as at
  // phase 0.9 where x is 3.6. The two fractions round separately, hence the tolerance.
  cubic_loop_sample_float(v, keys.v, keys.n(), -0.1f);
  float same = 0;
  cubic_loop_sample_float(same, keys.v, keys.n(), 0.9f);
  EXPECT_NEAR(v, same, 1e-5f);
  key_color c{};
  keys_of<key_color> colours({{0, 0, 0, 0}, {1, 1, 1, 1}});
  linear_loop_sample_color(c, colours.v, colours.n(), -0.25f);
  EXPECT_TRUE(std::isfinite(c.r));
}

TEST(KeyCurves, ClampedAndOpenCurvesHoldTheirEndsAndDifferPastTheLastKey) {
  // Key values equal their index, so a straight blend would read back x itself.
  keys_of<key_pair> line({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
  keys_of<float> floats({0, 1, 2, 3});
  const struct {
    float t;
    float clamped;  // cubic_clamp_sample_pair: one past the end is K[n - 2]
    float open;     // the flickers' open curve: one past the end continues the last segment
  } cases[] = {
      {0.5f, 1.5f, 1.5f},
      {0.9f, 2.91f, 2.616f},
      {1.0f, 3.0f, 3.0f},
      {1.5f, 3.0f, 3.0f},
      {0.0f, 0.0f, 0.0f},
      {-0.5f, 0.0f, 0.0f},
  };
  // Of these cases 0.9 alone tells the two curves apart: it lies in the last segment, where the
  // fourth point is past the last key. At 0.5 the four points are real keys and both give 1.5.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    key_pair p{};
    cubic_clamp_sample_pair(p, line.v, line.n(), c.t);
    EXPECT_NEAR(p.x, c.clamped, 1e-5f);
    EXPECT_NEAR(p.y, c.clamped, 1e-5f);
    const key_pair* bare = line.elements.data();
    key_pair q{};
    cubic_clamp_sample_pair_array(q, &bare, line.n(), c.t);
    EXPECT_EQ(q.x, p.x);
    float v = 0;
    open_curve_sample_float(v, floats.v, floats.n(), c.t);
    EXPECT_NEAR(v, c.open, 1e-5f);
  }
  // Linear clamped ends, and the two-key and one-key forms.
  key_color c{};
  keys_of<key_color> colours({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
  linear_clamp_sample_color(c, colours.v, colours.n(), 1.0f);
  EXPECT_EQ(c.r, 9.0f);
  linear_clamp_sample_color(c, colours.v, colours.n(), 0.0f);
  EXPECT_EQ(c.a, 4.0f);
  linear_clamp_sample_color(c, colours.v, colours.n(), 0.75f);  // x 1.5
  EXPECT_FLOAT_EQ(c.g, 8.0f);
  keys_of<key_pair> two({{0, 10}, {4, 20}});
  key_pair p{};
  // Two keys take the linear path: x is 0.25, a quarter of the way from 0 to 4 and from 10 to 20.
  cubic_clamp_sample_pair(p, two.v, two.n(), 0.25f);
  EXPECT_FLOAT_EQ(p.x, 1.0f);
  EXPECT_FLOAT_EQ(p.y, 12.5f);
  keys_of<float> pair_of_floats({2.0f, 6.0f});
  float v = 0;
  open_curve_sample_float(v, pair_of_floats.v, pair_of_floats.n(), 0.25f);
  EXPECT_FLOAT_EQ(v, 3.0f);
  keys_of<float> single({7.0f});
  open_curve_sample_float(v, single.v, single.n(), 0.6f);
  EXPECT_EQ(v, 7.0f);
}

TEST(KeyCurves, NoKeysLeaveTheCallersDefault) {
  keys_of<float> none({});
  keys_of<key_pair> no_pairs({});
  keys_of<key_color> no_colours({});
  keys_of<vector3d> no_vectors({});
  float v = 0.5f;
  cubic_loop_sample_float(v, none.v, 0, 0.3f);
  linear_clamp_sample_float(v, none.v, 0, 0.3f);
  cyclic_curve_sample_float(v, none.v, 0, 0.3f);
  open_curve_sample_float(v, none.v, 0, 0.3f);
  EXPECT_EQ(v, 0.5f);
  key_pair p{1.0f, 0.0f};
  cubic_loop_sample_pair(p, no_pairs.v, 0, 0.3f);
  cubic_clamp_sample_pair(p, no_pairs.v, 0, 0.3f);
  EXPECT_EQ(p.x, 1.0f);
  key_color c{1, 1, 1, 1};
  linear_loop_sample_color(c, no_colours.v, 0, 0.3f);
  EXPECT_EQ(c.g, 1.0f);
  vector4 out(9, 9, 9, 9);
  cubic_loop_sample_vector(out, no_vectors.v, 0, 0.3f);
  open_curve_sample_vec3(out, no_vectors.v, 0, 0.3f);
  // A vector sampler that wrote would have set w to 0, so a w of 9 shows that neither did.
  EXPECT_EQ(out.w, 9.0f);
}

TEST(KeyCurves, VectorSamplersGiveAZeroFourthComponent) {
  keys_of<vector3d> path({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  vector4 out(9, 9, 9, 9);
  // The float nearest 1/3 lies slightly above it, but three times it rounds back to 1 in f32, so f
  // is 0 and key 1 is read exactly.
  cubic_loop_sample_vector(out, path.v, path.n(), 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(out.x, 4.0f);
  EXPECT_EQ(out.w, 0.0f);
  out = vector4(9, 9, 9, 9);
  const vector3d* bare = path.elements.data();
  cubic_loop_sample_vector_array(out, &bare, path.n(), 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(out.z, 6.0f);
  EXPECT_EQ(out.w, 0.0f);
  out = vector4(9, 9, 9, 9);
  linear_clamp_sample_vector(out, path.v, path.n(), 0.25f);
  EXPECT_FLOAT_EQ(out.y, 3.5f);
  EXPECT_EQ(out.w, 0.0f);
  out = vector4(9, 9, 9, 9);
  open_curve_sample_vec3(out, path.v, path.n(), 1.0f);
  EXPECT_EQ(out.x, 7.0f);
  EXPECT_EQ(out.w, 0.0f);
  out = vector4(9, 9, 9, 9);
  cyclic_curve_sample_vec3(out, path.v, path.n(), 0.0f);
  EXPECT_EQ(out.y, 2.0f);
  EXPECT_EQ(out.w, 0.0f);
}

TEST(KeyCurves, AffineInterpolationWorksOnTheFirstThreeColumns) {
  matrix4x4 a, b, out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      a.m[r][c] = static_cast<float>(r + c);
      b.m[r][c] = static_cast<float>(10 * (r + c));
      out.m[r][c] = -1.0f;
    }
  lerp_affine(out, a, b, 0.5f);
  EXPECT_FLOAT_EQ(out.m[2][1], 16.5f);
  EXPECT_EQ(out.m[2][3], -1.0f);  // left as it was
  // At t = 1 the cubic ends on its third matrix, b. The inputs hold other values in the fourth
  // column, 4 and 40 in row 1, so the 0 and 1 below can come only from forcing it.
  cubic_interpolate_affine(out, a, a, b, b, 1.0f);
  EXPECT_FLOAT_EQ(out.m[1][2], 30.0f);
  EXPECT_EQ(out.m[1][3], 0.0f);
  EXPECT_EQ(out.m[3][3], 1.0f);
}

}  // namespace
