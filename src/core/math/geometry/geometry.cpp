/*
 * Answers distance, closest-point, curve and ray queries from the arguments alone, with no state
 * between calls. The x-z distance and the ray test each solve for a parameter along a line and
 * turn it back into a point, while the curve blends its end positions and tangents. The ray test
 * writes its output on a hit only.
 */
#include "core/math/geometry/geometry.h"

#include <cmath>

#include "core/math/geometry/segment_math_inline.h"
#include "core/math/vector4.h"

float xz_segment_distance_squared(const vector3d& point, const vector3d& a, const vector3d& b) {
  vector3d ab(b.x - a.x, b.y - a.y, b.z - a.z);
  vector3d ap(point.x - a.x, point.y - a.y, point.z - a.z);
  float length_squared = vector3d_length_squared(ab);
  float t = 0.0f;
  if (length_squared > 0.0f) {
    // Height still moves t: for a = (0,0,0), b = (10,10,0) and point (10,0,0), t is 100 / 200 =
    // 0.5, px is 5 and the result 25.
    t = vector3d_dot(ap, ab) / length_squared;
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
  }
  float px = a.x + ab.x * t;
  float pz = a.z + ab.z * t;
  float dx = point.x - px;
  float dz = point.z - pz;
  float dxx = dx * dx;
  float dzz = dz * dz;
  return dxx + dzz;
}

bool closest_point_on_segment(const vector3d& p, const vector3d& a, const vector3d& b, vector3d* out) {
  return closest_point_on_segment_inline(p, a, b, out);
}

vector3d hermite_point(const hermite_curve& curve, float t) {
  if (curve.constant) return curve.p0;
  float t2 = t * t;
  float t3 = t2 * t;
  float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
  float h10 = t3 - 2.0f * t2 + t;
  float h01 = -2.0f * t3 + 3.0f * t2;
  float h11 = t3 - t2;
  auto blend = [&](float p0, float m0, float p1, float m1) {
    return h00 * p0 + h10 * m0 + h01 * p1 + h11 * m1;
  };
  return vector3d(blend(curve.p0.x, curve.m0.x, curve.p1.x, curve.m1.x),
                  blend(curve.p0.y, curve.m0.y, curve.p1.y, curve.m1.y),
                  blend(curve.p0.z, curve.m0.z, curve.p1.z, curve.m1.z));
}

bool ray_sphere_first_hit(const vector3d& o, const vector3d& p, const vector3d& c, float radius_squared,
                          vector3d& out) {
  const vector4 d = vector4_normalize3(vector4(p.x - o.x, p.y - o.y, p.z - o.z, 0.0f));
  const vector3d oc(o.x - c.x, o.y - c.y, o.z - c.z);
  const float k = d.x * oc.x + d.y * oc.y + d.z * oc.z;
  const float disc = k * k - (vector3d_length_squared(oc) - radius_squared);
  if (disc < 0.0f) return false;
  const float root = std::sqrt(disc);
  const float t1 = -k - root;
  const float t2 = root - k;
  float t;
  // t1 <= t2, so the entry is tried first. Starting one unit short of the centre with radius 2: k
  // = -1, disc = 4, t1 = -1, t2 = 3, and the exit is taken.
  if (t1 > 0.0f)
    t = t1;
  else if (t2 > 0.0f)
    t = t2;
  else
    return false;
  out = vector3d(o.x + d.x * t, o.y + d.y * t, o.z + d.z * t);
  return true;
}
