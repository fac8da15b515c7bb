// The orientation of the hero's wall sprint. The actor runs along a wall, so
// its facing lives in a frame that the wall-sprint code keeps in the actor's
// wall-sprint inode: this compensator turns that frame toward the desired
// facing at the orientation's turn rate, sets the actor's rotation from it
// every frame (at once, or a 1/n step for a blend count n above 1), and
// carries the animation's translation into the wall frame before applying
// it. An actor without the inode is turned as the relative orientation turns
// it.
#pragma once

#include <cstdint>

#include "anim/als/frame/als_frame_services.h"
#include "anim/mocomp/orientation/strafe_orientations.h"
#include "core/base/service_table.h"

class actor;
class wall_sprint_inode;

// What the compensator uses of the actor's wall-sprint inode, which belongs
// to the AI (an ai_core's inode of kind 6) and is written by the hero's
// wall-sprint states, is the hero's part of the owner's table (als_owner,
// anim/als/frame/als_frame_services.h): the hero
// gives the answers from the module, which the app installs with its other
// answers; until then no actor has one.

namespace als {

class wallsprint_mocomp : public relative_orientation {
  MASH_CLASS(wallsprint_mocomp, "als::wallsprint_mocomp", relative_orientation)

 public:
  wallsprint_mocomp() {}

  // The simple orientation's frame with the turn measured from the wall
  // frame's axes instead of the owner's.
  void update(float dt) override;
  // Sets the owner's rotation from the wall frame (the turn of the frame is
  // done by now and the position is kept, so the displacement measured from
  // before still holds), then turns the delta's translation t into
  // t x (owner rotation)^T x (frame rotation).
  void adjust_delta(float dt, matrix4x4& po) override;
  // Turns the wall frame, not the owner (the owner follows in adjust_delta).
  void rotate_step(matrix4x4& po, float dt, float angle, const vector3d& up, const vector3d& forward,
                   const vector3d& desired_up, const vector3d& desired_forward) override;
  // The owner and the wall frame both snap to the desired orientation; a
  // desired forward along the desired up (or zero) leaves both as they are.
  void face_instantly() override;

 private:
  // The owner's inode while it has one with a frame, else null.
  wall_sprint_inode* inode() const;
};
static_assert(sizeof(wallsprint_mocomp) == 68);

// The owner's rotation one update toward a frame: the frame's rows for a
// blend count n of 1 or less; else y and z each moved 1/n of the way from
// the current ones, x = y x z, the three normalised (y and z are not made
// perpendicular). The position row is `position`.
matrix4x4 wall_sprint_blend(const matrix4x4& current, const matrix4x4& frame, int32_t blend_count,
                            const vector3d& position);

}  // namespace als
