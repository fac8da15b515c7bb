/*
 * Steers an actor by desired directions while the animation supplies only the pace. The inherited
 * update turns the owner and then calls adjust_delta, which empties the delta's translation, moves
 * the owner itself along the chosen direction and leaves the base to report the displacement. The
 * layer's playback speed is clamped after that, so a new speed does not affect the delta already
 * taken this frame.
 */
#include "anim/mocomp/orientation/input_orientation.h"

#include <cmath>

#include "anim/als/definition/als_class_names.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "anim/mocomp/orientation/orientation_variant_support.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"

namespace als {

void input_orientation::deactivate() {
  if (layer) layer->set_anim_speed(1.0f);
  relative_orientation::deactivate();
}

void input_orientation::update(float dt) {
  // A vanishing step skips the turn and the travel, but the speed limits below still apply.
  if (dt > min_step) relative_orientation::update(dt);
  if (!layer) return;
  const float speed = layer->get_anim_speed();
  const float lo = orientation::float_param(layer, als_param::min_playback_speed, 1.0f);
  const float hi = orientation::float_param(layer, als_param::max_playback_speed, 1.0f);
  // The lower limit is tested first: with limits 1.5 and 1.2, a speed of 1.0 becomes 1.5.
  if (lo > speed)
    layer->set_anim_speed(lo);
  else if (speed > hi)
    layer->set_anim_speed(hi);
}

void input_orientation::adjust_delta(float dt, matrix4x4& po) {
  if (!owner || !owner->world_po || !(dt > min_step)) return;
  const vector3d t = po_position(po);
  const float pace = std::sqrt(vector3d_dot(t, t)) / dt;
  // Only the delta's rotation is applied: none of its own movement, the
  // vertical included.
  po.m[3][0] = 0.0f;
  po.m[3][1] = 0.0f;
  po.m[3][2] = 0.0f;

  const vector3d facing = owner_axis(owner, 2);
  vector3d d;
  if (orientation::int_param(layer, als_param::move_dir_from_anim, 0) != 0)
    d = po_transform_direction(*owner->world_po, orientation::unit(t));
  else
    d = held_vector_or(layer, als_var::DESIRED_MOVEMENT_DIR, facing);  // its length scales the travel
  const float blend = orientation::float_param(layer, als_param::facing_input_dir_blend, -1.0f);
  // A negative blend, the default, keeps the direction's length; blending normalises it, so a
  // length of 2 no longer doubles the travel.
  if (blend >= 0.0f) d = orientation::unit(v3_add(v3_scale(facing, 1.0f - blend), v3_scale(d, blend)));

  float speed = pace;
  if (orientation::int_param(layer, als_param::allow_speed_override, 0) != 0)
    speed = held_number_or(layer, als_var::DESIRED_SPEED, pace);
  owner->set_abs_position(v3_add(owner_position(owner), v3_scale(d, speed * dt)));
}

}  // namespace als
