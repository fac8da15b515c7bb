/*
 * Does four-float vector and plane arithmetic, with all its trigonometry resting on one cosine
 * routine. vector4_cos reduces four angles to fractions of a turn and runs cosine_lane on each;
 * the sine, tangent and direction functions only choose what goes into the lanes and combine what
 * comes out. Nothing is kept between calls.
 */
#include "core/math/vector4.h"

#include <cmath>

#include "core/math/scalar/fast_math.h"

namespace {

// t = -|angle| * scale and its ceiling c.
float cosine_lane(float t, float c) {
  float u = c - t;  // the fractional part of |angle| * scale, in [0, 1)
  // Folds the turn so that cos(2 pi u) becomes sin(2 pi y) with y in [-0.25, 0.25]: u = 0 gives y
  // = 0.25 and a cosine of 1, u = 0.5 gives y = -0.25 and -1.
  float y = std::fabs(u - 0.5f) - 0.25f;
  float y2 = y * y;
  float y3 = y2 * y;
  float y5 = y3 * y2;
  float y7 = y5 * y2;
  float y9 = y7 * y2;
  // An odd polynomial in y approximates that sine. The terms are added from the highest power
  // down, and another order would round differently.
  float sum = 39.71065902709961f * y9;
  sum = sum - 76.57495880126953f * y7;
  sum = sum + 81.60222625732422f * y5;
  sum = sum - 41.3416748046875f * y3;
  sum = sum + 6.283185005187988f * y;
  return sum;
}

}  // namespace

vector4 vector4_negate(const vector4& v) {
  // Subtracting from +0.0 would turn a zero component into +0.0 again.
  return vector4(-0.0f - v.x, -0.0f - v.y, -0.0f - v.z, -0.0f - v.w);
}

vector4 vector4_subtract(const vector4& a, const vector4& b) {
  return vector4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}

vector4 vector4_copy(const vector4& v) { return vector4(v.x, v.y, v.z, v.w); }

void vector4_copy3(vector4* to, const vector4* from) {
  // Rows are copied first to last, so in overlapping blocks to must not start after from.
  for (int i = 0; i < 3; ++i) to[i] = from[i];
}

float vector4_dot3(const vector4& a, const vector4& b) {
  float xx = a.x * b.x;
  float yy = a.y * b.y;
  float zz = a.z * b.z;
  float sum = xx + yy;
  return sum + zz;
}

float vector4_dot3_w0(const vector4& a, const vector4& b) {
  float sum = vector4_dot3(a, b);
  return sum + a.w * 0.0f;
}

vector4 vector4_normalize3(const vector4& v) {
  vector3d unit(v.x, v.y, v.z);
  unit.normalize();
  return vector4(unit);
}

vector4& vector4_ceil(vector4& out, const vector4& in) {
  out.x = static_cast<float>(std::ceil(static_cast<double>(in.x)));
  out.y = static_cast<float>(std::ceil(static_cast<double>(in.y)));
  out.z = static_cast<float>(std::ceil(static_cast<double>(in.z)));
  out.w = static_cast<float>(std::ceil(static_cast<double>(in.w)));
  return out;
}

vector4 vector4_cos(const vector4& angles, const vector4& scales) {
  // Cosine is even, so dropping the sign of the angle loses nothing.
  vector4 t(-std::fabs(angles.x) * scales.x, -std::fabs(angles.y) * scales.y,
            -std::fabs(angles.z) * scales.z, -std::fabs(angles.w) * scales.w);
  vector4 c;
  vector4_ceil(c, t);
  return vector4(cosine_lane(t.x, c.x), cosine_lane(t.y, c.y), cosine_lane(t.z, c.z),
                 cosine_lane(t.w, c.w));
}

vector4& direction_from_angles(vector4& out, float azimuth, float elevation) {
  // The quarter turns are added in double, then the lane rounded to float.
  constexpr double quarter_turns = 4.712388038635254;
  // The lanes come out as cos azimuth, cos elevation, sin elevation, sin azimuth.
  const vector4 lanes = vector4_cos(vector4(azimuth, elevation, static_cast<float>(elevation + quarter_turns),
                                            static_cast<float>(azimuth + quarter_turns)),
                                    vector4(inverse_two_pi, inverse_two_pi, inverse_two_pi, inverse_two_pi));
  out = vector4(lanes.y * lanes.x, lanes.z, lanes.y * lanes.w, 0.0f);
  return out;
}

float plane_signed_distance(const vector4& plane, const vector3d& point) {
  float xx = plane.x * point.x;
  float yy = plane.y * point.y;
  float zz = plane.z * point.z;
  float sum = xx + yy;
  sum = sum + zz;
  return sum + plane.w;
}

vector4& plane_from_point_normal(vector4& plane, const vector3d& point, const vector3d& normal) {
  // d must be measured with the unit normal: point (1, 2, 3) and normal (0, 4, 0) give d = -2,
  // where the raw normal would give -8.
  const vector4 unit = vector4_normalize3(vector4(normal));
  float xx = point.x * unit.x;
  float yy = point.y * unit.y;
  float zz = point.z * unit.z;
  float sum = xx + yy;
  sum = sum + zz;
  plane = vector4(unit.x, unit.y, unit.z, -sum);
  return plane;
}

bool vector4_equal(const vector4& a, const vector4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

vector4& vector4_sin_cos(vector4& out, const vector4& in) {
  out = vector4_cos(vector4(in.x + three_half_pi, in.y, in.z, in.w),
                    vector4(inverse_two_pi, inverse_two_pi, inverse_two_pi, inverse_two_pi));
  return out;
}

float fast_tan(float x) {
  const vector4 lanes = vector4_cos(vector4(x + three_half_pi, x, 0.0f, 0.0f),
                                    vector4(inverse_two_pi, inverse_two_pi, inverse_two_pi, inverse_two_pi));
  // The divisor nears 0 around odd multiples of pi / 2, so callers have to keep x away from them.
  // The other two lanes are filler.
  return lanes.x / lanes.y;
}
