// What the orientation family's classes share beyond the simple
// orientation's operations: the state's parameters and the layer's
// variables read with a default, unit vectors, the signal look-ahead, and
// the end of a frame (the delta applied, the displacement reported).
#pragma once

#include <cstdint>

#include "anim/mocomp/motion_compensator.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class actor;

namespace als {

class motion_compensator;
class state_machine;

namespace orientation {

// The parameter and variable reads every compensator shares
// (anim/mocomp/motion_compensator.h).
using als::float_param;
using als::held_number;
using als::held_vector;
using als::int_param;
// Unit length; a zero vector stays zero.
vector3d unit(const vector3d& v);
// Seconds from the animation's time to the signal's next occurrence, scaled
// by the layer's playback speed; negative when the animation has none.
float signal_seconds_ahead(const state_machine* machine, uint32_t signal);
// The owner's movement since `from` reported to it for this frame's dt.
void report_displacement(actor* owner, const vector3d& from, float dt);
// The frame's delta applied to the owner unless it is exactly the identity,
// then the movement since `from` reported (also when nothing moved).
void apply_frame_delta(motion_compensator& mocomp, float dt, matrix4x4& po, const vector3d& from);

}  // namespace orientation
}  // namespace als
