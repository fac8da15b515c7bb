#pragma once
// What the combat motion compensators (the momentum attack, the swing attack
// and the radial move) share: their signal times, the up vector taken at
// right angles to a direction, the tilt and the yaw toward a target that
// each applies in one frame, and the frame of the two that place the owner
// themselves (turn, then move, then report the step).

#include <cmath>
#include <cstdint>

#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "anim/mocomp/motion_compensator.h"
#include "anim/mocomp/orientation/orientation_variant_support.h"
#include "anim/mocomp/orientation/simple_orientation_support.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/angles.h"
#include "core/math/vector3d.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"

namespace als {
namespace combat {

// The step a combat compensator begins with when it is built: 1/30 s.
inline constexpr float begin_step = 0.033333335f;
// A frame shorter than this moves nothing: the speeds are worked out per
// second and a step of no time has no speed.
inline constexpr float shortest_step = 1e-6f;

// Seconds from the layer's animation time to the next occurrence of the
// signal, the playback speed left out. A missing start signal counts 0, a
// missing end signal the animation's length.
float start_signal_time(const state_machine* layer, uint32_t signal);
float end_signal_time(const state_machine* layer, uint32_t signal);

// An up at right angles to d: side = the first candidate x d, the next one
// when the side's squared length is below 0.1, the third when that is below
// 0.1 too, the last when that is below 0.0001; up = unit(d x unit(side)).
vector3d up_across(const vector3d& d, const vector3d& first, const vector3d& second, const vector3d& third,
                   const vector3d& last);

// Turns m's axes (its position stays) so that its y axis lies on u, in one
// step, when u is not (nearly) zero and the angle is above 0.01; about z when
// y and u are parallel. True when the angle is above limit.
bool tilt_toward(matrix4x4& m, const vector3d& u, float limit);

// Turns m's axes about u so that its forward turns toward d's part across
// u: the signed angle b (positive toward m's -x side) limited to
// +-max_step, when both forward and d have a part across u and |b| is above
// 0.01. True when b itself is above limit (a negative b never is). A (nearly)
// zero u turns nothing.
bool yaw_toward(matrix4x4& m, const vector3d& u, const vector3d& d, float limit, float max_step = INFINITY);

// The base's binding, then X's begin with the building step.
template <class X>
void bind_and_begin(X& self, animation_logic_system* system, uint32_t layer_id) {
  self.motion_compensator::initialize(system, layer_id);
  self.begin(begin_step);
}

// The pre_update of every combat compensator: a state entered anywhere in
// the logic system begins X again (nothing when it began this frame
// already); otherwise the animation time is read and `follow` runs. Either
// way the next state change may begin it again.
template <class X, class F>
void begin_or_follow(X& self, float dt, F follow) {
  if (self.als && self.als->any_machine_entered_state()) {
    self.begin(dt);
  } else {
    self.anim_time = self.layer ? self.layer->get_anim_time() : 0.0f;
    follow();
  }
  self.begun = false;
}

// The frame of a compensator that places its owner itself: X's orientation
// with X's position in its position row becomes the owner's world transform
// and the step is reported. A step of no time (dt at or below shortest_step)
// keeps the transform and reports nothing.
template <class X>
void turn_then_move(X& self, float dt) {
  actor* owner = self.owner;
  if (!(dt > shortest_step) || !owner || !owner->world_po) return;
  const vector3d from = po_position(*owner->world_po);
  matrix4x4 m;
  self.compute_orientation(m, dt);
  vector3d p;
  self.compute_position(p, dt);
  po_set_position(m, p);
  owner->set_abs_po(m);
  orientation::report_displacement(owner, from, dt);
}

}  // namespace combat
}  // namespace als
