#pragma once
// Point and hinge joints, solved on the point row.
//
// rbc_point pins a point of its first body to a point of its second, rigidly
// (the row corrects half the separation per step in the second pass) or as a
// damped spring, and keeps how hard it pulled (the sum of the squares of its
// stored per-axis impulses per second, that is of its force).
//
// rbc_hinge adds to a rigid point two angular rows that keep the bodies'
// hinge axes parallel, a friction torque about the axis when it is above
// 1e-5, and two angle limits that become rows only within 2.5 degrees of
// the limit (decided once per world sub-step from the predicted poses).
// Nothing creates a hinge: a caller that wants one fills the record itself.
//
// The island solver calls the kinds' operations (declared with the rows in
// phys_rows.h): rbc_point_build_rows and rbc_hinge_build_rows every island
// sub-step, rbc_hinge_pre_solve before them, rbc_point_post_solve after.

#include "physics/engine/solver/phys_rows.h"
#include "physics/engine/phys_world.h"

// The sine of 2.5 degrees: how near a hinge limit must come to get its row.
inline constexpr float rbc_hinge_limit_margin = 0.043619f;
// A hinge's friction torque builds a row only above this.
inline constexpr float rbc_hinge_min_friction = 1e-5f;
// The correction speed limit of a violated hinge limit (radians a second).
inline constexpr float rbc_hinge_limit_max_speed = 5.0f;
