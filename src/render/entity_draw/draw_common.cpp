/*
 * Supplies the common steps of entity draws: choosing the mesh, testing whether to draw, and
 * deriving tint, transform and regions. The functions keep no state between calls apart from one
 * cached hash, but the transform step writes to the entity's own matrix and to the caller's
 * instance record.
 */
#include "render/entity_draw/draw_common.h"

#include <cmath>

#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "render/render_game_services.h"
#include "render/entity_draw/time_of_day_window.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_mesh.h"

bool zoom_map_showing() { return render_game().zoom_map_open(); }

nglMesh* entity_drawn_mesh(const entity* e) {
  if (nglMesh* over = render_game().render_override(e)) return over;
  return e->get_mesh();
}

bool entity_draw_allowed(const entity_base* e) {
  if (!(e->flags & entity_base::flag_visible) || (e->flags2 & entity_base::flags2_suspended)) return false;
  if (!entity_window_open(e)) return false;
  return (e->flags & entity_base::flag_spawn_passed) != 0;
}

draw_tint draw_tint_of(const entity_base* e, uint32_t color, float fade) {
  draw_tint t;
  // For 0x80FF0000 with a fade of 0.5, r is 1 and a is 128 / 255 * 0.5, about 0.25.
  t.r = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
  t.g = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
  t.b = static_cast<float>(color & 0xFF) / 255.0f;
  t.a = static_cast<float>(color >> 24) / 255.0f * fade;
  if (e->flags2 & flags2_window_fades) t.a *= entity_window_fade(e);
  return t;
}

uint32_t color_with_alpha(uint32_t color, float alpha) {
  // 0x80112233 at alpha 0.5 becomes 0x40112233; an alpha of 3 would give 384 and is held at 255.
  float a = static_cast<float>(color >> 24) * alpha;
  int ai = static_cast<int>(a);
  ai = ai < 0 ? 0 : ai > 255 ? 255 : ai;
  return (color & 0x00FFFFFFu) | (static_cast<uint32_t>(ai) << 24);
}

// The scale flag is only ever set here, so the record should arrive with it clear. The render
// scale goes to the record alone, never into out.
void draw_transform_of(matrix4x4& po, const vector3d& render_scale, matrix4x4& out, mesh_instance_record& record) {
  po.m[0][3] = 0.0f;
  po.m[1][3] = 0.0f;
  po.m[2][3] = 0.0f;
  po.m[3][3] = 1.0f;
  out = po;
  float scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  if (render_scale.x != 1.0f || render_scale.y != 1.0f || render_scale.z != 1.0f) {
    scale[0] = render_scale.x;
    scale[1] = render_scale.y;
    scale[2] = render_scale.z;
    record.flags |= mesh_instance_scaled;
  }
  float l2[3];
  for (int r = 0; r < 3; ++r) l2[r] = po.m[r][0] * po.m[r][0] + po.m[r][1] * po.m[r][1] + po.m[r][2] * po.m[r][2];
  // Compares squared lengths, so one row of length 1.004 (squared 1.008) passes as unit and out
  // stays an exact copy.
  if (std::fabs(l2[0] - 1.0f) + std::fabs(l2[1] - 1.0f) + std::fabs(l2[2] - 1.0f) >= 0.01f) {
    for (int r = 0; r < 3; ++r) {
      float length = std::sqrt(l2[r]);
      // Multiplies into the render scale: a row of length 2 with a render scale of 1.5 records 3.
      // A zero row records 0 and is not divided.
      scale[r] *= length;
      if (length > 0.0f)
        for (int c = 0; c < 3; ++c) out.m[r][c] /= length;
    }
    // The fourth entry stays 1 unless the rows were renormalised.
    scale[3] = 0.0f;
    record.flags |= mesh_instance_scaled;
  }
  for (int i = 0; i < 4; ++i) record.scale[i] = scale[i];
}

void draw_transform(entity* e, matrix4x4& out, mesh_instance_record& record) {
  vector3d s;
  e->get_render_scale(s);
  draw_transform_of(*e->world_po, s, out, record);
}

uint32_t gather_draw_regions(entity* e, region** out, uint32_t capacity) {
  uint32_t n = 0;
  // Both loops stop at the caller's capacity, own regions first. A region shared with the owner is
  // listed twice, as nothing removes duplicates.
  for (uint32_t i = 0; i < e->region_count && i < entity_region_capacity && n < capacity; ++i) out[n++] = e->regions[i];
  entity_base* owner = e->is_member() ? e->conglom_owner : nullptr;
  if (owner != nullptr && owner->is_entity()) {
    entity* o = static_cast<entity*>(owner);
    for (uint32_t i = 0; i < o->region_count && i < entity_region_capacity && n < capacity; ++i)
      out[n++] = o->regions[i];
  }
  return n;
}

uint32_t translucent_hash() {
  static const uint32_t hash = string_hash("translucent").value;
  return hash;
}
