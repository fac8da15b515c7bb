/*
 * Rebuilds an entity's world transform from a forward and an up, unless something else holds its
 * orientation. Missing or near-parallel axes are replaced from the current transform, whose rows
 * 1, 2 and 3 are up, forward and position.
 */
#include "ai/pathfinding/entity_orient.h"

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "interfaces/physical/physical_interface.h"

namespace {

vector3d row(const matrix4x4& m, int r) { return vector3d(m.m[r][0], m.m[r][1], m.m[r][2]); }

vector3d unit(const vector3d& v) {
  const vector4 n = vector4_normalize3(vector4(v));
  return vector3d(n.x, n.y, n.z);
}

bool orientation_held(const entity_base* e, bool force) {
  if (e->is_actor()) {
    const animation_controller_handle* anim = static_cast<const actor*>(e)->anim_controller;
    if (anim != nullptr && anim->has_external_driver()) return true;
  }
  // Only this hold yields to force.
  if ((e->flags2 & entity_base::flags2_animation_driven) != 0 && !force) return true;
  const physical_interface* pi = find_physical_interface(e);
  return pi != nullptr && (pi->flags & physical_interface::flag_biped_running) != 0;
}

}  // namespace

void entity_orient_to(entity_base* e, const vector3d& forward, const vector3d& up, bool force) {
  if (e == nullptr || e->world_po == nullptr || orientation_held(e, force)) return;
  const matrix4x4& now = *e->world_po;
  const vector3d own_up = row(now, 1), own_forward = row(now, 2);

  vector3d f = forward, u = up;
  // This compares squared length, so it must run before unit() makes every length 1.
  const bool defaulted = vector3d_dot(f, f) < 0.0001f;
  if (defaulted) f = own_forward;
  if (vector3d_dot(u, u) < 0.0001f) u = own_up;
  f = unit(f);
  u = unit(u);
  float d = vector3d_dot(f, u);
  // A defaulted forward is already the entity's own, so retrying it would leave d unchanged. With
  // up (0, 1, 0), a forward (0, 0.89, 0.456) gives d = 0.89 and stays.
  if ((d > 0.9f || d < -0.9f) && !defaulted) {
    f = unit(own_forward);
    d = vector3d_dot(f, u);
  }
  // Still along the up: a forward at right angles comes from the entity's
  // own up axis, which lies across its forward.
  if (d > 0.9f)
    f = vector3d(-own_up.x, -own_up.y, -own_up.z);
  else if (d < -0.9f)
    f = own_up;

  matrix4x4 po = now;
  // The up wins: that forward comes out as (0, 0, 1).
  po.set_from_facing_up(f, u, row(now, 3));
  e->set_abs_po(po);
}
