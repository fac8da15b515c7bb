#pragma once
// Angular actuators: a servo that turns the second body so that its axes
// follow a drive orientation given in the first body's axes, with a limited
// torque. Three angular rows per island sub-step remove the misalignment of
// one axis pair each within the sub-step and add the drive's own turning
// rate, each capped at maximum torque x h x torque scale, without position
// correction. The stored impulses fade by 0.9 every island sub-step, enabled
// or not, so an old push does not linger. After every sub-step solve the
// drive turns on at the target angular velocity the frame step set, so that
// it reaches the target pose at the frame's end.
//
// The island solver calls rbc_angular_actuator_build_rows every island
// sub-step and rbc_angular_actuator_advance_target after each sub-step solve
// (declared with the rows in phys_rows.h).

#include "physics/engine/solver/phys_rows.h"
#include "physics/engine/phys_world.h"

inline constexpr float rbc_angular_actuator_fade = 0.9f;
