#pragma once
// The time scale and the vertical look of a combat move
// (combat_state::apply_time_dilation and update_vertical_look), and the
// arithmetic they run on.

#include "core/math/vector3d.h"

// The scale a move's time-dilation record {start time, start scale, end
// time, end scale, current scale} gives at time t of the move's animation:
// the end scale when both times are equal or once t reaches the end, the
// ramp between the two in between, and the current scale before the start.
float time_dilation_scale_at(const float* record, float t);

// The vertical-look blend toward a target in unit direction `d` seen by an
// actor with unit up axis `up`: 0 straight up, 0.5 level, 1 straight down;
// 0.5 when the look is off.
float vertical_look_value(const vector3d& up, const vector3d& d, bool look_on);
