/*
 * Draws numbers from a seed the caller holds and spends three per placement: one turns the frame,
 * two shift it across the ground. Equal seeds and inputs give equal frames.
 */
#include "world/peds/spawn_tables/placement/spawn_placement.h"

#include <cmath>

#include "world/peds/spawn_tables/tables/spawn_items.h"

float middle_square_next(uint32_t& seed) {
  // Widened before multiplying, or the product would lose its bits above 31.
  const uint64_t square = static_cast<uint64_t>(seed) * seed;
  seed = static_cast<uint32_t>(square >> 16);
  return static_cast<float>(static_cast<double>(seed) * (1.0 / 4294967296.0));
}


matrix4x4& random_placement_matrix(matrix4x4& out, const vector3d& direction, const vector3d& position, float spread,
                                   uint32_t& seed) {
  const vector3d f = vector3d_unit_or_self(direction);
  const vector3d s = vector3d_unit_or_self(vector3d_cross(vector3d(0.0f, 1.0f, 0.0f), f));
  const vector3d t = vector3d_unit_or_self(vector3d_cross(f, s));
  float a = spread * (middle_square_next(seed) - 0.5f);
  const float b = spread * (middle_square_next(seed) - 0.5f);
  const float c = spread * (middle_square_next(seed) - 0.5f);
  // A spread above 2 can push a past 1, which would put a negative number under the root.
  if (a * a > 1.0f) a = 1.0f;
  const float k = std::sqrt(1.0f - a * a);
  // The side axis turns toward the forward axis, and the forward axis from
  // the turned side axis.
  const vector3d s2(k * s.x + a * f.x, k * s.y + a * f.y, k * s.z + a * f.z);
  const vector3d f2(k * f.x - a * s2.x, k * f.y - a * s2.y, k * f.z - a * s2.z);
  const vector3d at(position.x + 3.0f * b, position.y, position.z + 3.0f * c);
  matrix4x4_from_vectors(out, s2, t, f2, at);
  // f2 is built from the turned s2, so the two are not quite square: a = 0.6 and k = 0.8 leave a
  // dot product of -0.12 to remove.
  return matrix4x4_orthonormalize(out);
}

string_hash* spawn_item_get_name_hash(const static_spawn_item& item, string_hash* out) {
  *out = string_hash(item.name.c_str());
  return out;
}
