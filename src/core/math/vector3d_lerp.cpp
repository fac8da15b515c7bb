/*
 * Blends two points into out, which may alias a or b because the reads finish before the write.
 */
#include "core/math/vector3d_lerp.h"

vector3d& vector3d_lerp_snapped(vector3d& out, const vector3d& a, const vector3d& b, float t) {
  if (t < 0.0001f) {
    out = a;
  } else if (t > 0.9999f) {
    out = b;
  } else {
    const float dx = (b.x - a.x) * t, dy = (b.y - a.y) * t, dz = (b.z - a.z) * t;
    out = vector3d(a.x + dx, a.y + dy, a.z + dz);
  }
  return out;
}
