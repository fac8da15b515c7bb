// Four-float vector of the inline math: w is 0 for directions, 1 for points.
#pragma once

#include "core/math/vector3d.h"

struct alignas(16) vector4 {
  float x, y, z, w;

  vector4() = default;
  constexpr vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  // A direction: (x, y, z, 0).
  constexpr explicit vector4(const vector3d& v) : x(v.x), y(v.y), z(v.z), w(0.0f) {}
};

static_assert(sizeof(vector4) == 16);
static_assert(alignof(vector4) == 16);

// Each component as -0.0 - component, so the sign of zero flips too.
vector4 vector4_negate(const vector4& v);
vector4 vector4_subtract(const vector4& a, const vector4& b);
vector4 vector4_copy(const vector4& v);
// Copies three vector4 (a 3-row block) from `from` to `to`.
void vector4_copy3(vector4* to, const vector4* from);

// All four components equal; a comparison with a NaN counts as unequal.
bool vector4_equal(const vector4& a, const vector4& b);

float vector4_dot3(const vector4& a, const vector4& b);
// The same with a.w * 0 added (a NaN or infinite w shows through).
float vector4_dot3_w0(const vector4& a, const vector4& b);

// (x, y, z) scaled to unit length with w 0; (0, 0, 0, 0) when the length is 0.
vector4 vector4_normalize3(const vector4& v);

// Each component rounded up by the C library's ceil (in double); returns out.
vector4& vector4_ceil(vector4& out, const vector4& in);

// Four cosines at once, lane i being cos(2 * pi * angles[i] * scales[i]) by
// a degree-9 polynomial. With scale inverse_two_pi a lane is the cosine of
// its angle in radians; adding three_half_pi to a lane turns it into a sine.
vector4 vector4_cos(const vector4& angles, const vector4& scales);
// (sin in.x, cos in.y, cos in.z, cos in.w) through the same four cosines,
// the first lane shifted by 3 pi / 2; returns out.
vector4& vector4_sin_cos(vector4& out, const vector4& in);
// tan x as cos(x + 3 pi / 2) / cos x, both lanes of the four cosines.
float fast_tan(float x);

// The unit direction of an azimuth and an elevation in radians:
// (cos e cos a, sin e, cos e sin a, 0), the four cosines through vector4_cos
// (a sine as the cosine 3 pi / 2 further on); returns out.
vector4& direction_from_angles(vector4& out, float azimuth, float elevation);

// dot(normal, point) + d of a plane stored as (normal x, y, z, d); a point
// lies in front when it is at least 0.
float plane_signed_distance(const vector4& plane, const vector3d& point);

// The plane through the point with the normal scaled to unit length:
// (n, -(point . n)). The unit normal gives d too, so the point lies on the
// plane whatever the length of the normal handed in; a zero normal gives
// the zero plane.
vector4& plane_from_point_normal(vector4& plane, const vector3d& point, const vector3d& normal);
