#include "ai/pathfinding/entity_orient.h"

#include <cmath>

#include "core/math/matrix4x4.h"
#include "entity/model/entity_base.h"

namespace {

vector3d cross(const vector3d& a, const vector3d& b) {
  return vector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// What is left of v across the unit axis, normalised; false when too little is left.
bool level(const vector3d& v, const vector3d& axis, vector3d& out) {
  const float d = vector3d_dot(v, axis);
  out = vector3d(v.x - axis.x * d, v.y - axis.y * d, v.z - axis.z * d);
  const float len = std::sqrt(vector3d_dot(out, out));
  if (!(len > 1e-4f)) return false;
  out = vector3d(out.x / len, out.y / len, out.z / len);
  return true;
}

}  // namespace

void entity_orient_to(entity_base* e, const vector3d& forward, const vector3d& up, uint32_t) {
  if (e == nullptr || e->world_po == nullptr) return;
  const matrix4x4& now = *e->world_po;
  // An up too short to have a direction keeps the entity's own (the world's
  // when that too has none).
  vector3d y = vector3d_dot(up, up) < 0.0001f ? vector3d(now.m[1][0], now.m[1][1], now.m[1][2]) : up;
  const float up_len = std::sqrt(vector3d_dot(y, y));
  if (!(up_len > 1e-4f)) y = vector3d(0.0f, 1.0f, 0.0f);
  else y = vector3d(y.x / up_len, y.y / up_len, y.z / up_len);

  vector3d z;
  if (!level(forward, y, z) && !level(vector3d(now.m[2][0], now.m[2][1], now.m[2][2]), y, z)) {
    // Facing straight along the up: the right axis turned a quarter gives
    // the forward.
    vector3d x;
    if (!level(vector3d(now.m[0][0], now.m[0][1], now.m[0][2]), y, x)) x = vector3d(1.0f, 0.0f, 0.0f);
    z = cross(x, y);
  }
  const vector3d x = cross(y, z);

  matrix4x4 po = now;
  po.m[0][0] = x.x, po.m[0][1] = x.y, po.m[0][2] = x.z, po.m[0][3] = 0.0f;
  po.m[1][0] = y.x, po.m[1][1] = y.y, po.m[1][2] = y.z, po.m[1][3] = 0.0f;
  po.m[2][0] = z.x, po.m[2][1] = z.y, po.m[2][2] = z.z, po.m[2][3] = 0.0f;
  e->set_abs_po(po);
}
