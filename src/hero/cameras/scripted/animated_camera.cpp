#include "hero/cameras/scripted/animated_camera.h"

#include <algorithm>
#include <cmath>

#include "entity/conglomerate/conglomerate.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_math.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"

namespace {


entity_base* entity_of(uint32_t handle) {
  if (handle == 0) return nullptr;
  keld_base* k = entity_from_handle(handle);
  return k != nullptr && k->is_entity_base() ? static_cast<entity_base*>(k) : nullptr;
}

// The rotation of a transform whose rows may carry a scale, as a unit
// quaternion (w first).
quaternion_wxyz rotation_of(const matrix4x4& m) {
  matrix4x4 r;
  matrix4x4_from_vectors(r, vector3d_unit(po_axis(m, 0)), vector3d_unit(po_axis(m, 1)),
                         vector3d_unit(po_axis(m, 2)), vector3d(0.0f, 0.0f, 0.0f));
  return quaternion_wxyz_from_matrix(r);
}

// The camera's place at weight w on its swing around the focus: the
// direction from the focus turns from the start's toward the source's by w
// of the angle between them, the distance goes straight from one to the
// other. Start and source exactly opposite (or in line) keep the start's
// direction: there is no one plane to turn in.
vector3d swing_around(const vector3d& focus, const vector3d& start, const vector3d& end, float w) {
  const vector3d a = vector3d_sub(start, focus);
  const float la = a.length();
  const vector3d ua = la > 0.0001f ? vector3d_scale(a, 1.0f / la) : a;
  const vector3d b = vector3d_sub(end, focus);
  const float lb = b.length();
  vector3d direction = ua;
  if (lb > 0.0001f) {
    const vector3d ub = vector3d_scale(b, 1.0f / lb);
    const float c = vector3d_dot(ua, ub);
    if (c > -1.0f && c < 1.0f) {
      const vector3d axis = vector3d_unit(vector3d_cross(ua, ub));
      const float angle = w * std::acos(std::clamp(c, -1.0f, 1.0f));
      // Rodrigues about an axis at right angles to ua: ua cos + (axis x ua) sin.
      const vector3d toward = vector3d_cross(axis, ua);
      direction = vector3d_unit(
          vector3d_add(vector3d_scale(ua, std::cos(angle)), vector3d_scale(toward, std::sin(angle))));
    }
  }
  return vector3d_add_scaled(focus, direction, la + (lb - la) * w);
}

}  // namespace

animated_camera::animated_camera(string_hash name)
    : game_camera(name, nullptr),
      blend_weight(0.0f),
      blend_rate(0.0f),
      start_orientation{1.0f, 0.0f, 0.0f, 0.0f},
      start_position(0.0f, 0.0f, 0.0f),
      collide(true) {}

void animated_camera::set_blend_time(float seconds) { blend_rate = seconds > 0.0001f ? 1.0f / seconds : seconds; }

void animated_camera::set_source(uint32_t source_handle, uint32_t member_name) {
  anim_source_handle = source_handle;
  anim_source_name = member_name;
}

void animated_camera::apply_view(const entity_base* source) {
  if (is_held() || source == nullptr || source->world_po == nullptr) return;
  matrix4x4 view;
  matrix4x4_copy_affine(view, *source->world_po);
  start_orientation = rotation_of(view);
  start_position = po_position(view);
  set_abs_po(view);
  blend_weight = 0.0f;
}

void animated_camera::frame_advance(float dt) {
  if (is_held() || world_po == nullptr) return;
  entity_base* focus = entity_of(target_handle);
  entity_base* source = entity_of(anim_source_handle);
  matrix4x4 s = *world_po;
  if (source != nullptr) {
    bool from_member = false;
    if (source->is_conglomerate() && anim_source_name.value != 0) {
      auto* whole = static_cast<conglomerate*>(source);
      from_member = whole->get_member_abs_po(whole->find_member_index(anim_source_name.value), s);
      // A member shot looks at the conglomerate it belongs to.
      if (from_member && focus == nullptr) focus = source;
    }
    if (!from_member && source->world_po != nullptr) s = *source->world_po;
  }

  if (blend_weight < 1.0f && blend_rate > 0.0001f)
    blend_weight += blend_rate * dt;
  else
    blend_weight = 1.0f;
  if (source == nullptr) return;

  matrix4x4 m = s;
  const float w = blend_weight;
  const vector3d source_position = po_position(s);
  if (w < 1.0f) {
    matrix4x4 turned;
    quaternion_wxyz_to_matrix(turned, quaternion_wxyz_slerp(start_orientation, rotation_of(s), w));
    m = turned;
    const vector3d p = focus != nullptr && focus->world_po != nullptr
                           ? swing_around(po_position(*focus->world_po), start_position, source_position, w)
                           : vector3d_add_scaled(start_position, vector3d_sub(source_position, start_position), w);
    po_set_position(m, p);
  }

  if (focus != nullptr && focus->world_po != nullptr && collide) {
    const vector3d f = po_position(*focus->world_po);
    const vector3d u = vector3d_unit(vector3d_sub(po_position(m), f));
    line_info line(f, vector3d_add_scaled(po_position(m), u, wall_clearance));
    if (line.check_collision(
            local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules),
            local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test)))
      po_set_position(m, vector3d_add_scaled(line.hit_position, u, -wall_clearance));
  }
  set_abs_po(m);
}
