/*
 * Shared helpers for the light code that work on what the caller passes in; the one piece of state
 * here is the default entry. A shader_light_set is built by resetting its entries and then adding
 * lights, with count serving as both the number of lights taken and the next free slot. The matrix
 * and line helpers write to an output reference, and the mesh lookup finds resources by name hash.
 */
#include "render/lights/light_utilities.h"

#include "core/strings/string_hash.h"
#include "render/lights/light_record.h"
#include "render/lights/qn3_light.h"
#include "render/ngl/frame/ngl_scene.h"

vector4 shader_light_default_entry{0.0f, 0.0f, 0.0f, 0.0f};

namespace {

constexpr uint32_t mesh_tag = 0x4853454D;  // "MESH"

}  // namespace

matrix4x4& matrix4x4_transpose_rotation(matrix4x4& out, const matrix4x4& in) {
  // The transpose is finished in t before out is touched; writing straight into out would read
  // elements already overwritten when out and in are the same matrix.
  float t[3][3];
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) t[row][col] = in.m[col][row];
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) out.m[row][col] = t[row][col];
  return out;
}

matrix4x4& light_normal_matrix(matrix4x4& out, const matrix4x4& in, uint32_t transform_flags,
                               const vector4& column_scale) {
  if ((transform_flags & transform_flag_scaled) == 0) {
    out = in;
    return out;
  }
  const float s[4] = {column_scale.x, column_scale.y, column_scale.z, column_scale.w};
  for (int col = 0; col < 4; ++col) {
    // A scale of 2 gives a factor of 0.25 for its column. The scales must not be zero, the w one
    // included, since each is divided by.
    const float inverse_square = 1.0f / (s[col] * s[col]);
    for (int row = 0; row < 4; ++row) out.m[row][col] = in.m[row][col] * inverse_square;
  }
  return out;
}

bool lines_intersect_xz(const vector3d& p1, const vector3d& d1, const vector3d& p2, const vector3d& d2,
                        vector3d& out) {
  const float cross = d1.x * d2.z - d1.z * d2.x;
  if (cross != 0.0f) {
    const float t = ((p2.x - p1.x) * d2.z - (p2.z - p1.z) * d2.x) / cross;
    out = vector3d(p1.x + t * d1.x, p1.y, p1.z + t * d1.z);
  }
  // The dot product is not normalised, so 0.95 acts as a cosine limit just for unit directions.
  // The answer is separate from whether out was written.
  return !(d1.x * d2.x + d1.z * d2.z > 0.95f);
}

void shader_light_set_reset(shader_light_set& set) {
  // Just the entries are written; count and key_light keep their values.
  for (vector4& e : set.entries) e = shader_light_default_entry;
}

bool shader_light_set_add(shader_light_set& set, const vector3d& position, const vector3d& direction,
                          float intensity, const vector4& colour, uint32_t flags, float colour_scale) {
  if (set.count >= shader_light_set_capacity) return false;
  shader_light& l = set.lights[set.count];
  l.position = vector4(position.x - direction.x * 10000.0f, position.y - direction.y * 10000.0f,
                       position.z - direction.z * 10000.0f, 1.0f);
  l.direction = vector4(direction);
  l.intensity = intensity;
  l.colour = vector4(colour.x * colour_scale, colour.y * colour_scale, colour.z * colour_scale,
                     colour.w * colour_scale);
  l.pad[0] = l.pad[1] = l.pad[2] = 0;
  if ((flags & shader_light_flag_key) != 0) set.key_light = static_cast<int32_t>(set.count);
  ++set.count;
  return true;
}

nglMesh* mesh_lookup_with_variant(uint32_t name_hash) {
  void* mesh = nglGetResource(string_hash_append(name_hash, "000"), mesh_tag);
  if (mesh == nullptr) mesh = nglGetResource(name_hash, mesh_tag);
  return static_cast<nglMesh*>(mesh);
}

void light_projector_forward(light_projector* projector, light_render_record& record) {
  if (record.time < 0.0f || projector == nullptr || projector->target == nullptr) return;
  projector->target->apply(record);
}
