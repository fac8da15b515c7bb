/*
 * Measures a slice from the direction through its middle, found by turning the unit facing around
 * the unit normal. The containment test compares a point's angle with that direction, and the
 * sampler turns away from it by a random amount. Both shrink the half-slice by the same clamped
 * buffer, so a change to one must be made in the other or drawn points stop passing the test.
 */
#include "ai/combat/targets/pie_sector.h"

#include <algorithm>
#include <cmath>

#include "core/math/scalar/fast_math.h"
#include "core/math/scalar/random.h"

namespace {

constexpr float centre_epsilon = 0.0001f;

uint32_t count_of(const pie_sector& s) { return s.slice_count == 0 ? 1u : s.slice_count; }

float clamped_buffer(float b) { return std::clamp(b, 0.0f, 0.5f); }

}  // namespace

// Rodrigues' rotation: the last term gives back the part of v along the axis that scaling by the
// cosine took away. It holds only for an axis of unit length.
vector3d rotate_around_axis(const vector3d& v, const vector3d& axis, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const vector3d k_cross_v = vector3d_cross(axis, v);
  const float k_dot_v = vector3d_dot(axis, v);
  vector3d out = vector3d_scale(v, c);
  out = vector3d_add_scaled(out, k_cross_v, s);
  return vector3d_add_scaled(out, axis, k_dot_v * (1.0f - c));
}

float pie_sector_slice_angle(const pie_sector& s) {
  const float n = static_cast<float>(count_of(s));
  return s.half_circle ? pi / n : 2.0f * pi / n;
}

float pie_sector_centre_angle(const pie_sector& s) {
  const float step = pie_sector_slice_angle(s);
  const float index = static_cast<float>(s.slice);
  // Slices of a whole circle straddle the facing, while those of a half circle start a quarter
  // turn before it: 3 slices are 60 degrees wide, with middles at -60, 0 and 60.
  return s.half_circle ? index * step + step / 2.0f - pi / 2.0f : index * step;
}

vector3d pie_sector_centre_direction(const pie_sector& s) {
  return rotate_around_axis(s.facing, s.normal, pie_sector_centre_angle(s));
}

bool pie_sector_contains(const pie_sector& s, const vector3d& point) {
  vector3d rel = vector3d_sub(point, s.centre);
  if (!s.three_d) rel = plane_project(rel, s.normal);
  const float d = rel.length();
  // Answered before the band test and the division by d, which a point on the centre would turn
  // into a division by zero.
  if (d < centre_epsilon) return true;
  if (d < s.inner_radius || d > s.outer_radius) return false;
  const vector3d middle = pie_sector_centre_direction(s);
  // Rounding can carry the dot product just past 1, where acos gives NaN and the comparison below
  // would refuse a point dead on the middle.
  const float cosine = std::clamp(vector3d_dot(vector3d_scale(rel, 1.0f / d), middle), -1.0f, 1.0f);
  const float allowed = (1.0f - clamped_buffer(s.buffer)) * pie_sector_slice_angle(s) * 0.5f;
  return std::acos(cosine) <= allowed;
}

vector3d pie_sector_sample(const pie_sector& s, float weight) {
  const float w = std::clamp(weight, 0.0f, 1.0f);
  // Kept a hair inside the edges so the point passes the test it was drawn
  // for after rounding.
  const float allowed = (1.0f - clamped_buffer(s.buffer)) * pie_sector_slice_angle(s) * 0.5f * 0.99f;
  const float turn = random_range(-1.0f, 1.0f) * w * allowed;
  const float along = random_range(-1.0f, 1.0f) * w;
  const float inner = s.inner_radius;
  const float outer = std::max(s.outer_radius, inner);
  const float mid = 0.5f * (inner + outer);
  // A band of 2 to 4 gives a middle of 3 and a half-width of 0.99, so radii run from 2.01 to 3.99.
  const float half = 0.5f * (outer - inner) * 0.99f;
  const float radius = mid + along * half;
  // The point lies on the plane of the normal, so it passes the test both
  // on the plane and in space.
  const vector3d direction = rotate_around_axis(pie_sector_centre_direction(s), s.normal, turn);
  return vector3d_add_scaled(s.centre, direction, radius);
}
