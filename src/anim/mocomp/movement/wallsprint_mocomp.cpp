/*
 * Turns a wall sprinting owner through a frame kept with its inode instead of writing the turn
 * into the owner's own matrix. update passes that frame on as the axes to turn from, and
 * rotate_step stores the turned frame back. adjust_delta poses the owner from the frame and
 * redirects the root motion along it. Without an inode that has a frame, turning falls back to
 * relative_orientation and adjust_delta does nothing.
 */
#include "anim/mocomp/movement/wallsprint_mocomp.h"

#include "anim/mocomp/mocomp_math.h"
#include "anim/mocomp/orientation/orientation_variant_support.h"
#include "core/math/matrix4x4_identity.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"


namespace als {

// Moves y and z 1 / blend_count of the way to the frame, so a count of 4 covers a quarter; a count
// of 1 or less takes the frame whole. Blending shortens the axes, so they are made unit length
// again, and x is rebuilt from y and z.
matrix4x4 wall_sprint_blend(const matrix4x4& current, const matrix4x4& frame, int32_t blend_count,
                            const vector3d& position) {
  vector3d x = po_axis(frame, 0), y = po_axis(frame, 1), z = po_axis(frame, 2);
  if (blend_count > 1) {
    const float n = static_cast<float>(blend_count);
    const vector3d cy = po_axis(current, 1), cz = po_axis(current, 2);
    y = vector3d(cy.x + (y.x - cy.x) / n, cy.y + (y.y - cy.y) / n, cy.z + (y.z - cy.z) / n);
    z = vector3d(cz.x + (z.x - cz.x) / n, cz.y + (z.y - cz.y) / n, cz.z + (z.z - cz.z) / n);
    x = orientation::unit(v3_cross(y, z));
    y = orientation::unit(y);
    z = orientation::unit(z);
  }
  matrix4x4 out;
  matrix4x4_from_vectors(out, x, y, z, position);
  return out;
}

wall_sprint_inode* wallsprint_mocomp::inode() const {
  if (!owner) return nullptr;
  wall_sprint_inode* found = als_owner().find_inode(owner);
  return found && als_owner().get_frame(found) ? found : nullptr;
}

void wallsprint_mocomp::update(float dt) {
  if (!owner || !owner->world_po) return;
  const bool may_turn = window_step();
  // Without an inode the turn is measured from the owner's own axes, as the
  // relative orientation does.
  wall_sprint_inode* w = inode();
  matrix4x4 axes;
  if (w) axes = *als_owner().get_frame(w);
  orient_and_move(dt, may_turn, true, w ? &axes : nullptr);
}

void wallsprint_mocomp::rotate_step(matrix4x4& po, float dt, float angle, const vector3d& up,
                                    const vector3d& forward, const vector3d& desired_up,
                                    const vector3d& desired_forward) {
  wall_sprint_inode* w = inode();
  if (!w) {
    relative_orientation::rotate_step(po, dt, angle, up, forward, desired_up, desired_forward);
    return;
  }
  // Only the inode's frame gets the turn; po is left as it was.
  const matrix4x4 turned = turned_facing_frame(forward, desired_up, angle);
  als_owner().set_frame(w, po_axis(turned, 2), po_axis(turned, 1));
}

void wallsprint_mocomp::face_instantly() {
  wall_sprint_inode* w = inode();
  if (!w) {
    relative_orientation::face_instantly();
    return;
  }
  matrix4x4 facing;
  if (!desired_facing_frame(facing)) return;
  owner->set_abs_po(facing);
  // The frame is set along with the owner, or the next update would still turn from the old one.
  als_owner().set_frame(w, po_axis(facing, 2), po_axis(facing, 1));
}

void wallsprint_mocomp::adjust_delta(float dt, matrix4x4& po) {
  (void)dt;
  wall_sprint_inode* w = inode();
  if (!w || !owner->world_po) return;
  const matrix4x4 frame = *als_owner().get_frame(w);
  owner->set_abs_po(wall_sprint_blend(*owner->world_po, frame, als_owner().get_blend_count(w),
                                      po_position(*owner->world_po)));
  // Leaves only after the owner has been posed, so it keeps blending toward the frame on updates
  // without root motion.
  if (matrix4x4_equal(po, matrix4x4_identity)) return;
  // t x R^T: the translation's parts along the owner's axes; then x W.
  const matrix4x4& r = *owner->world_po;
  const vector3d t = po_position(po);
  const vector3d along(vector3d_dot(t, po_axis(r, 0)), vector3d_dot(t, po_axis(r, 1)), vector3d_dot(t, po_axis(r, 2)));
  // A delta of 2 along the owner's forward becomes 2 along the frame's forward; the rotation part
  // of po is kept.
  const vector3d moved = po_transform_direction(frame, along);
  po.m[3][0] = moved.x;
  po.m[3][1] = moved.y;
  po.m[3][2] = moved.z;
}

}  // namespace als
