/*
 * Turns an updater's mode into the two ends and radius written to the actor's collision capsule.
 * Binding finds the capsule and seeds the fixed shapes from it; the mode and shape setters end in
 * actor_collision_capsule_update, which picks a path by mode. Fixed shapes are copied, the pelvis
 * path moves shape 1 by the bone's matrix, and the fitted path blends bones in world space before
 * converting to the actor's frame. Bind before choosing a mode, because nothing is written without
 * a capsule.
 */
#include "physics/collision/entities/capsule_updater.h"

#include <cmath>
#include <new>

#include "core/math/matrix4x4.h"
#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_math.h"
#include "physics/collision_geometry.h"
#include "physics/game/physics_world.h"

namespace {


vector3d add(const vector3d& a, const vector3d& b) { return vector3d(a.x + b.x, a.y + b.y, a.z + b.z); }
vector3d sub(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
vector3d mul(const vector3d& a, float s) { return vector3d(a.x * s, a.y * s, a.z * s); }
float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A point into the frame's local space (the frame is orthonormal) and back.
vector3d to_local(const matrix4x4& f, const vector3d& p) {
  vector3d d = sub(p, po_axis(f, 3));
  return vector3d(dot(d, po_axis(f, 0)), dot(d, po_axis(f, 1)), dot(d, po_axis(f, 2)));
}
vector3d from_local(const matrix4x4& f, const vector3d& l) {
  return add(po_axis(f, 3), add(mul(po_axis(f, 0), l.x), add(mul(po_axis(f, 1), l.y), mul(po_axis(f, 2), l.z))));
}
vector3d transform(const matrix4x4& m, const float p[3]) {
  return add(po_axis(m, 3), add(mul(po_axis(m, 0), p[0]), add(mul(po_axis(m, 1), p[1]), mul(po_axis(m, 2), p[2]))));
}

void write_shape(capsule_updater& u, const vector3d& a, const vector3d& b, float radius) {
  // The capsule stays null when the actor has no geometry or one of another kind, so each mode's
  // write ends here.
  if (u.capsule == nullptr) return;
  const float shape[7] = {a.x, a.y, a.z, b.x, b.y, b.z, radius};
  u.capsule->set_shape(shape);
}

void write_shape(capsule_updater& u, const capsule_shape& s) {
  write_shape(u, vector3d(s.end_a[0], s.end_a[1], s.end_a[2]), vector3d(s.end_b[0], s.end_b[1], s.end_b[2]),
              s.radius);
}

conglomerate* as_conglomerate(actor* a) {
  return a != nullptr && a->is_conglomerate() ? static_cast<conglomerate*>(a) : nullptr;
}

vector3d actor_position(const actor* a) {
  return a->world_po != nullptr ? po_axis(*a->world_po, 3) : vector3d(0, 0, 0);
}

void set_bone(capsule_updater& u, int group, uint32_t entry, int16_t bone, float weight) {
  if (entry >= 5) return;
  u.bone_index[group][entry] = bone;
  u.bone_weight[group][entry] = weight;
  u.flags |= capsule_flag_weights_dirty;
}

void store_shape(capsule_shape& s, const vector3d& a, const vector3d& b, float radius) {
  s = capsule_shape{{a.x, a.y, a.z}, {b.x, b.y, b.z}, radius};
}

void update_pelvis(capsule_updater& u) {
  const capsule_shape& shape = u.shapes[1];
  conglomerate* c = as_conglomerate(u.owner);
  matrix4x4 pelvis;
  int16_t index = c != nullptr ? c->find_member_index(compute_string_hash("BIP01 PELVIS")) : int16_t(-2);
  // Without a skeleton, a pelvis bone or a placement, shape 1 is written as it stands, read as if
  // it were in the actor's space.
  if (c == nullptr || index < 0 || u.owner->world_po == nullptr || !c->get_member_abs_po(index, pelvis)) {
    write_shape(u, shape);
    return;
  }
  matrix4x4 inverse, m;
  matrix4x4_orthonormal_inverse(inverse, *u.owner->world_po);
  // Takes a point from pelvis space to world space and then into the owner's frame, so the stored
  // ends follow the bone while the capsule stays relative to the actor.
  matrix4x4_multiply(m, pelvis, inverse);
  write_shape(u, transform(m, shape.end_a), transform(m, shape.end_b), shape.radius);
}

void update_fitted(capsule_updater& u) {
  // The blend below relies on weights that sum to one. Bones are in world space, so any other sum
  // would shift the result towards or away from the world origin.
  if (u.flags & capsule_flag_weights_dirty) u.normalise_bone_weights();
  actor* a = u.owner;
  if (a == nullptr || a->world_po == nullptr) return;
  const matrix4x4& po = *a->world_po;
  matrix4x4 frame;
  frame.set_from_facing_up(po_axis(po, 2), po_axis(po, 1), po_axis(po, 3));
  vector3d up = po_axis(frame, 1);
  up.normalize();

  // Floor data from the standing interface.
  vector3d surface(0, 1, 0), floor_point(0, 0, 0);
  bool standing = false, have_floor = false;
  if ((u.flags & capsule_flag_floor_clamp) && interface_table_has_standing(a)) {
    capsule_standing_facts facts{};
    if (phys_interface_hooks().standing_facts(a, &facts)) {
      have_floor = true;
      // The floor lies facts.floor_offset below the actor's position, measured along its up axis.
      floor_point = sub(po_axis(po, 3), mul(up, facts.floor_offset));
      surface = vector3d(facts.surface.x, 1.0f, facts.surface.z);
      standing = facts.standing;
    }
  }

  float radius = u.fitted_radius;
  bool scaling = false;
  vector3d scale(1, 1, 1);
  if (u.flags & capsule_flag_scale) {
    a->get_render_scale(scale);
    float mean = (scale.x + scale.y + scale.z) * 0.33333334f;
    // A mean scale within a tenth of one is ignored for both radius and bones: (0.8, 1.2, 1.0) has
    // mean 1 and changes nothing, while a uniform 1.2 takes a radius of 0.5 to 0.6.
    if (std::fabs(mean - 1.0f) >= 0.1f) {
      radius *= mean;
      scaling = true;
    }
  }

  conglomerate* c = as_conglomerate(a);
  vector3d ends[2];
  for (int g = 0; g < 2; ++g) {
    if (u.bone_index[g][0] == capsule_bone_end) {
      ends[g] = vector3d(0, 0, 0);  // an empty group stays at the actor's origin
      continue;
    }
    vector3d p(0, 0, 0);
    // Stops at the first end marker, so entries stored after a gap don't count;
    // normalise_bone_weights uses the same stopping rule.
    for (int i = 0; i < 5 && u.bone_index[g][i] >= -1; ++i) {
      // A bone the actor lacks (-1) stands at the actor's position.
      vector3d bone = actor_position(a);
      if (c != nullptr && u.bone_index[g][i] >= 0) c->get_member_abs_position(u.bone_index[g][i], bone);
      if (scaling) {
        // The scale is applied per axis in the actor's frame, so bones spread from the actor's
        // position and not from the world origin.
        vector3d l = to_local(frame, bone);
        bone = from_local(frame, vector3d(l.x * scale.x, l.y * scale.y, l.z * scale.z));
      }
      p = add(p, mul(bone, u.bone_weight[g][i]));
    }
    p = add(p, mul(up, u.end_offset[g]));
    if (have_floor && interface_table_has_physical(a)) {
      // Tests the lowest point of the sphere around this end, with a margin of 0.15, against the
      // floor. With up (0, 1, 0), radius 0.5, the floor at 0 and the end at 0.1, that point is at
      // -0.55, so the end rises by 0.55 to 0.65. An end already above the floor isn't pulled down.
      vector3d w = sub(sub(p, mul(up, radius + 0.15f)), floor_point);
      float len = w.length();
      // A near-zero vector has no usable direction, and the point is then level with the floor
      // anyway.
      if (len > 0.001f) {
        float along = dot(mul(w, 1.0f / len), up);
        if (along < 0.0f) p = sub(p, mul(up, along * len));
      }
      // The push uses the surface's x and z in world space, so it has to happen before the
      // conversion to the actor's frame.
      if (standing) p = add(p, mul(vector3d(surface.x, 0.0f, surface.z), g_capsule_standing_lift));
    }
    ends[g] = to_local(frame, p);
  }

  // Comparisons with NaN are false, so NaN fails here along with huge values. The squared limit of
  // 81 keeps each end within 9 units of the actor.
  auto sane = [](const vector3d& v) {
    const float limit = 1e30f;
    return v.x > -limit && v.x < limit && v.y > -limit && v.y < limit && v.z > -limit && v.z < limit &&
           v.length_squared() < 81.0f;
  };
  if (!sane(ends[0]) || !sane(ends[1])) return;  // keep the previous shape
  if (sub(ends[0], ends[1]).length_squared() < 1e-4f) ends[1] = add(ends[0], mul(up, 0.01f));
  // A negative mean scale would turn the radius negative; the absolute value keeps its size.
  write_shape(u, ends[0], ends[1], std::fabs(radius));
}

}  // namespace

float g_capsule_standing_lift = 0.3f;

void capsule_updater::bind(actor* a) {
  owner = a;
  capsule = nullptr;
  collision_geometry* g = a != nullptr ? a->get_colgeom() : nullptr;
  // The kind check must come before the downcast. On this path the stored shapes keep their
  // earlier contents.
  if (g == nullptr || g->get_geometry_kind() != colgeom_kind_capsule) return;
  capsule = static_cast<collision_capsule*>(g);
  // All three fixed shapes start as the capsule's present shape, so forcing a mode whose shape was
  // never set writes that shape back.
  for (capsule_shape& s : shapes) store_shape(s, capsule->end_a, capsule->end_b, capsule->radius);
}

void capsule_updater::set_end_bone_a(uint32_t entry, int16_t bone, float weight) {
  set_bone(*this, 0, entry, bone, weight);
}
void capsule_updater::set_end_bone_b(uint32_t entry, int16_t bone, float weight) {
  set_bone(*this, 1, entry, bone, weight);
}

void capsule_updater::set_floor_clamp(bool on) {
  flags = on ? flags | capsule_flag_floor_clamp : flags & ~capsule_flag_floor_clamp;
}

void capsule_updater::normalise_bone_weights() {
  for (int g = 0; g < 2; ++g) {
    int n = 0;
    float sum = 0.0f;
    while (n < 5 && bone_index[g][n] >= -1) sum += bone_weight[g][n++];
    // A group whose weights sum to zero or less is left as it is, which also avoids dividing by
    // zero. Weights of 1, 1 and 0.5 become 0.4, 0.4 and 0.2.
    if (sum > 0.0f)
      for (int i = 0; i < n; ++i) bone_weight[g][i] /= sum;
  }
  flags &= ~capsule_flag_weights_dirty;
}

// With keep set, the mode, bones, weights and other flags survive, and only previous_mode and the
// keep flag change. Without it the settings return to defaults, but the owner, the capsule and the
// fixed shapes are left alone.
void capsule_updater::reset(bool keep) {
  if (!keep) {
    flags = 0;
    for (int g = 0; g < 2; ++g)
      for (int i = 0; i < 5; ++i) {
        bone_index[g][i] = capsule_bone_end;
        bone_weight[g][i] = 1.0f;
      }
    end_offset[0] = end_offset[1] = 0.0f;
    flags |= capsule_flag_weights_dirty;
    fitted_radius = 0.25f;
    normalise_bone_weights();
    mode = 0;
  }
  previous_mode = mode;
  flags = keep ? flags | capsule_flag_keep : flags & ~capsule_flag_keep;
}

void capsule_updater::set_mode(int32_t new_mode) {
  previous_mode = mode;
  mode = new_mode;
  // previous_mode is updated even when the mode is unchanged, but a write is forced only on a real
  // change.
  if (previous_mode != new_mode) actor_collision_capsule_update(this, true);
}

void capsule_updater::set_shape_1(const vector3d& a, const vector3d& b, float radius) {
  store_shape(shapes[1], a, b, radius);
  // Force matters only to modes 0 to 2. In mode 3 the call recomputes regardless, so a new shape 1
  // shows at once.
  actor_collision_capsule_update(this, mode == 1);
}

void capsule_updater::set_shape_2(const vector3d& a, const vector3d& b, float radius) {
  store_shape(shapes[2], a, b, radius);
  actor_collision_capsule_update(this, mode == 2);
}

void actor_collision_capsule_update(capsule_updater* u, bool force) {
  if (u == nullptr) return;
  switch (u->mode) {
    case 0:
    case 1:
    case 2:
      if (force) write_shape(*u, u->shapes[u->mode]);
      break;
    case 3:
      update_pelvis(*u);
      break;
    case 4:
      update_fitted(*u);
      break;
    default:
      break;
  }
}

capsule_updater* capsule_updater_create(actor* owner, const capsule_updater_config* config) {
  void* block = heap_alloc(sizeof(capsule_updater));
  if (block == nullptr) return nullptr;
  auto* u = ::new (block) capsule_updater{};
  // Reset comes first because it clears the flags and bones that the configuration then fills in.
  u->reset(false);
  u->bind(owner);
  if (config != nullptr) {
    u->set_floor_clamp((config->options & 1) != 0);
    u->set_fitted_radius(config->size_factor);
    for (uint32_t i = 0; i < 4; ++i)
      u->set_end_bone_a(i, static_cast<int16_t>(config->first_bones[i]), config->first_weights[i]);
    for (uint32_t i = 0; i < 2; ++i)
      u->set_end_bone_b(i, static_cast<int16_t>(config->second_bones[i]), config->second_weights[i]);
    u->normalise_bone_weights();
    // Set last, since a change of mode computes the capsule at once from the bones and radius
    // above. Mode 0 equals the reset mode and so writes nothing.
    u->set_mode(static_cast<int32_t>(config->mode));
  }
  return u;
}

// For heap records only; one flagged as loaded lies in pack memory and must not be passed here.
// The actor's own pointer to the record isn't cleared.
void capsule_updater_free(capsule_updater* u) {
  if (u != nullptr) heap_free(u);
}
