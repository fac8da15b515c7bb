/*
 * Latches the four window signals into two flags, one for turning and one for moving, and hands
 * both to orient_and_move. Each begin is applied before its end, so a pair raised in one update
 * leaves the window closed. The counts are cleared only after all four are read. The drive along
 * the desired direction moves the owner itself and leaves the passed delta untouched.
 */
#include "anim/mocomp/orientation/strict_simple_orientation.h"

#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "anim/mocomp/orientation/simple_orientation_support.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_names.h"

namespace als {

using namespace orientation;

void strict_simple_orientation::update(float dt) {
  if (!owner || !owner->world_po) return;
  if (move_begin_ref.count > 0) in_movement_window = 1;
  if (move_end_ref.count > 0) in_movement_window = 0;
  if (rotate_begin_ref.count > 0) {
    rotating = 1;
    open_window(event_id::ROTATE_END, 0);
  }
  if (rotate_end_ref.count > 0) rotating = 0;
  clear_signal_counts();
  ramp_window_open = rotating;
  orient_and_move(dt, rotating, in_movement_window);
}

void strict_simple_orientation::adjust_delta(float dt, matrix4x4& po) {
  (void)po;
  if (!owner || !owner->world_po) return;
  vector3d direction;
  if (!held_vector(layer, als_var::DESIRED_MOVEMENT_DIR, &direction)) direction = po_axis(*owner->world_po, 2);
  direction = unit(direction);
  float speed = 1.0f;
  held_number(layer, als_var::DESIRED_SPEED, &speed);
  // The direction has unit length by now, so the speed alone sets the distance: (3, 0, 0) at speed
  // 4 for 0.5 seconds moves 2 units along x.
  owner->set_abs_position(v3_add(po_position(*owner->world_po), v3_scale(direction, speed * dt)));
}

}  // namespace als
