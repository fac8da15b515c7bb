#include "world/objects/beam.h"

#include <cmath>

#include "core/math/scalar/fast_math.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_math.h"
#include "render/ngl/meshes/ngl_pcuv_material.h"

beam::beam(string_hash id, uint32_t initial_flags)
    : entity(id, initial_flags),
      next(nullptr),
      previous(nullptr),
      thickness(0.05f),
      max_length(30.0f),
      near_distance(0.0f),
      extra_shader_value(0.0f),
      start_colour(255, 0, 0, 128),
      end_colour(255, 0, 0, 128),
      beam_flags(0),
      end_point(0.0f, 0.0f, 0.0f),
      length(0.0f),
      visible_length(0.0f),
      impact_point(0.0f, 0.0f, 0.0f),
      impact_normal(0.0f, 0.0f, 0.0f),
      texture_speed{0.0f, 0.0f},
      texture_start{0.0f, 0.0f},
      texture_end{1.0f, 1.0f},
      tiles_per_metre(-1.0f),
      additive(0),
      texture_scrolls(0),
      pad_{},
      material(nullptr) {}

vector3d beam::get_midpoint() const {
  if (world_po == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
  const matrix4x4& po = *world_po;
  const float half = get_half_length();
  const vector3d p = po_position(po);
  return vector3d(p.x + po.m[2][0] * half, p.y + po.m[2][1] * half, p.z + po.m[2][2] * half);
}

// Loaded beams are released through release_members, never deleted, so
// only a material this beam's setter made is freed here.
beam::~beam() {
  delete material;
  material = nullptr;
}

void beam::set_texture(nglTexture* texture) {
  if (material == nullptr) {
    material = new pcuv_material;
    pcuv_material_init(material);
  }
  material->texture = texture;
}

void beam::set_point_to_point(const vector3d& a, const vector3d& b) {
  const vector3d d(b.x - a.x, b.y - a.y, b.z - a.z);
  const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  max_length = len;
  near_distance = 0.0f;
  if (len > 0.0f) {
    const vector3d n(d.x / len, d.y / len, d.z / len);
    matrix4x4 po;
    if (n.x == 0.0f && n.y == 0.0f && n.z > 0.0f) {
      po.set_identity();
    } else if (n.x == 0.0f && n.y == 0.0f) {
      po.set_rotation_about_axis(vector3d(0.0f, 1.0f, 0.0f), pi);
    } else {
      // The axis n × z with the angle between them: a row vector's z turns
      // onto n under the matrix built this way.
      const vector3d axis(n.y, -n.x, 0.0f);
      const float c = n.z < -1.0f ? -1.0f : n.z > 1.0f ? 1.0f : n.z;
      po.set_rotation_about_axis(axis, fast_acos(c));
    }
    set_rel_po(po);
    set_rel_position(a);
  }
  beam_flags &= ~1u;
  entity_mark_moved(handle);
}
