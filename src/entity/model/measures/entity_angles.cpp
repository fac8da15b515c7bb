/*
 * Measures signed angles by projecting directions onto two axes with dot products and passing the
 * pair to fast_atan2. Directions need no unit length, since a common positive factor leaves the
 * arctangent unchanged.
 */
#include "entity/model/measures/entity_angles.h"

#include "core/math/scalar/fast_math.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"

float angle_between_in_plane(const vector3d& a, const vector3d& b, const vector3d& axis) {
  return fast_atan2(-vector3d_dot(axis, a), vector3d_dot(axis, b));
}

float angle_in_frame(const vector3d& x_axis, const vector3d& z_axis, const vector3d& d, const vector3d& e) {
  const float ux = vector3d_dot(z_axis, d), uy = -vector3d_dot(x_axis, d);
  const float wx = vector3d_dot(z_axis, e), wy = -vector3d_dot(x_axis, e);
  // Cross and dot product in the plane. From +z to +x, u is (1, 0) and w is (0, -1), giving -1 and
  // 0: a negative quarter turn.
  return fast_atan2(ux * wy - uy * wx, ux * wx + uy * wy);
}

float angle_in_frame_xz(const matrix4x4& m, const vector3d& a, const vector3d& b) {
  return angle_in_frame(po_axis(m, 0), po_axis(m, 2), a, b);
}

float heading_in_entity_frame(const entity_base* e, const vector3d& direction) {
  // These stay zero without an entity or a world matrix.
  vector3d x(0, 0, 0), z(0, 0, 0);
  if (e != nullptr && e->world_po != nullptr) {
    const matrix4x4& m = *e->world_po;
    if (e->member_slot < 255) {
      x = v3_scale(po_axis(m, 1), -1.0f);
      z = v3_scale(po_axis(m, 2), -1.0f);
    } else {
      x = po_axis(m, 0);
      z = po_axis(m, 2);
    }
  }
  return fast_atan2(-vector3d_dot(direction, x), vector3d_dot(direction, z));
}
