/*
 * Places a towed actor from its tow point each update, and switches an actor's physics and
 * standing management off for the life of a grapple. The towed update builds a frame that looks
 * from the actor to the point, then sets the actor at the tow offset within it. When no tow point
 * can be found, tow_point returns the actor's own position, which the update sees as zero distance
 * and leaves alone. The grapple's initialize and deactivate must run as a pair, since only
 * deactivate turns the two back on.
 */
#include "anim/mocomp/orientation/towed_orientation.h"

#include "anim/mocomp/mocomp_interfaces.h"
#include "anim/mocomp/orientation/orientation_variant_support.h"

namespace als {

vector3d tow_point(actor* owner, vector3d* offset) {
  *offset = vector3d(0.0f, 0.0f, 0.0f);
  const vector3d own = owner_position(owner);
  uint32_t towing_handle = 0;
  if (!owner || !als_owner().get_tow_link(owner, &towing_handle, offset)) return own;
  entity_base* towing = entity_base_from_handle(towing_handle);
  vector3d attach;
  if (!towing || !towing->world_po || !als_owner().get_tow_attach_point(towing, &attach)) return own;
  return po_transform_point(*towing->world_po, attach);
}

void towed_orientation::update(float dt) {
  if (!owner || !owner->world_po) return;
  vector3d offset;
  const vector3d t = tow_point(owner, &offset);
  const vector3d p = owner_position(owner);
  const vector3d o(-offset.x, -offset.y, -offset.z);
  const vector3d d = v3_sub(t, p);
  // Within 0.01 units horizontally the direction is vertical or zero, and its cross product with
  // world up would give no usable side axis.
  if (d.x * d.x + d.z * d.z <= 0.0001f) return;
  const vector3d f = orientation::unit(d);
  const vector3d s = orientation::unit(v3_cross(f, vector3d(0.0f, 1.0f, 0.0f)));
  const vector3d u = orientation::unit(v3_cross(s, f));
  // The negated offset is applied along the new axes, so an offset of (0, 0, 1) lands one unit
  // short of the point on the line to it.
  const vector3d q = v3_add(t, v3_add(v3_scale(s, o.x), v3_add(v3_scale(u, o.y), v3_scale(f, o.z))));
  matrix4x4 po;
  po.set_from_facing_up(f, u, q);
  owner->set_abs_po(po);
  // Needs the position from before the move, and so must come after set_abs_po.
  orientation::report_displacement(owner, p, dt);
}

void momentum_grapple_unsynched::initialize(animation_logic_system* system, uint32_t layer_id) {
  simple_orientation::initialize(system, layer_id);
  if (!owner) return;
  als_owner().set_standing_flags(owner, standing_flag_managed, false);
  als_owner().set_physics_enabled(owner, false);
}

void momentum_grapple_unsynched::deactivate() {
  simple_orientation::deactivate();
  if (!owner) return;
  als_owner().set_standing_flags(owner, standing_flag_managed, true);
  als_owner().set_physics_enabled(owner, true);
}

}  // namespace als
