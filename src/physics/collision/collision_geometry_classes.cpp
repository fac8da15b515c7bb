/*
 * Derives a mesh's bounding sphere from the box stored in its bound block; both queries read the
 * two corners afresh on each call, so they follow whatever block is bound at the time.
 */
#include "physics/collision/collision_geometry_classes.h"

#include <cmath>
#include <cstring>

namespace {

vector3d read_vector(const uint8_t* at) {
  float f[3];
  // Copying the bytes avoids needing the block to be aligned for float access.
  std::memcpy(f, at, sizeof f);
  return vector3d(f[0], f[1], f[2]);
}

}  // namespace

vector3d cg_mesh::get_bounding_centre() const {
  if (data == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
  const vector3d lo = read_vector(data + block_box_min);
  const vector3d hi = read_vector(data + block_box_max);
  return vector3d((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
}

float cg_mesh::get_bounding_radius() const {
  if (data == nullptr) return 0.0f;
  const vector3d lo = read_vector(data + block_box_min);
  const vector3d hi = read_vector(data + block_box_max);
  return vector3d(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z).length() * 0.5f;
}
