#pragma once
// The distance constraint: a rope between a point of its first body and a
// point of its second. The distance may not pass the maximum length (the
// rope only pulls), and, when a minimum above 0.01 is set, may not fall
// below it (it then pushes too). The maximum moves toward the target during
// the frame at the rate the frame step set (reeling in or out), and while
// the rope is taut (within 0.1 of the maximum) a soft row damps the
// sideways relative motion of its ends, at the first body's pivot or, with
// rbc_dist_damp_at_b, at the second's.
//
// The island solver calls rbc_dist_build_rows every island sub-step and
// rbc_dist_advance_length after each sub-step solve (declared with the rows
// in phys_rows.h).

#include "physics/engine/solver/phys_rows.h"
#include "physics/engine/phys_world.h"

inline constexpr float rbc_dist_max_correction_speed = 50.0f;
inline constexpr float rbc_dist_min_length_floor = 0.01f;  // a minimum at or below builds no row
inline constexpr float rbc_dist_taut_band = 0.1f;
inline constexpr float rbc_dist_min_damping = 1e-5f;
