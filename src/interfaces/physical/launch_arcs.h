// Launch velocities of arcs flown under entity gravity (9.8 units per second
// squared times a gravity multiplier m; y is up), and the placement of a
// sphere where it does not overlap the collision world.
#pragma once

#include <cstdint>

#include "core/math/vector3d.h"

// Leaves start, rises to the absolute height apex and comes down through
// target. An apex below either end is raised to the higher end; with no
// gravity (G <= 0), a total flight time of at most 0.0001 s or heights that
// are not numbers, the result is the zero vector.
void calc_launch_vector(vector3d& out, const vector3d& start, const vector3d& target, float apex, float m);
// Reaches target from start after time (the zero vector for time <= 0.0001).
void calc_velocity_for_time(vector3d& out, const vector3d& start, const vector3d& target, float time, float m);
// How high above its start a body launched with the velocity rises (0 when
// it does not point up).
float calc_arc_rise(const vector3d& velocity, float m);
// How far across it is back at its start height (0 when it does not point up).
float calc_arc_range(const vector3d& velocity, float m);
// A jump of a height and a horizontal distance along direction for any
// gravity direction, scaled for drag and lengthened for a landing |drop|
// below the start when drop < 0.
void calc_jump_arc(vector3d& out, const vector3d& direction, float height, float distance, float m,
                   const vector3d& gravity_direction, float drag_coefficient, float drop);

// Pushes a sphere out of the gathered collision geometry around centre for
// up to the given iterations; true with out where no contact remains, else
// false with out at centre.
bool keep_sphere_in_world(const vector3d& centre, float radius, vector3d& out, int32_t iterations = 10);
// The radius keep_sphere_in_world gathers over.
float keep_sphere_gather_radius(float radius);
