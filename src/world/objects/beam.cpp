#include "world/objects/beam.h"

#include "entity/model/entity_math.h"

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
