#pragma once
// The sub-step solve of an island and the integration of its bodies: forces
// into velocities, warm start, a first pass of sweeps whose impulses are
// stored as the next warm start, the position biases, a second, looser pass
// whose impulses are not stored, then velocities, poses (keeping world
// angular momentum), the rest test and the island's stable flag.

#include <cstdint>

#include "physics/engine/solver/phys_rows.h"

inline constexpr float solver_pass1_tolerance = 0.01f;
inline constexpr float solver_pass2_tolerance = 0.25f;
inline constexpr float rigid_body_rest_motion = 0.1225f;  // a speed of 0.35
inline constexpr float rigid_body_rest_time = 0.5f;

void phys_island_substep_solve(phys_solver_context& context);
// Up to N + 1 sweeps over every row; stops after the first sweep whose
// largest squared residual is at most tol. N < 0: none. Answers the sweeps made.
int32_t phys_solver_sweeps(phys_solver_context& context, int32_t N, float tol);
// Saves the velocities, then adds the force and torque accumulators over h.
void solver_apply_forces(rigid_body* body, float h);
// Moves and turns the body over h, keeping its world angular momentum;
// every sixth integration re-orthonormalises the rows. A body whose pose or
// velocity is not finite afterwards keeps its previous pose with zero
// velocities (answers false, after one line a frame).
bool rigid_body_integrate(rigid_body* body, float h);
void rigid_body_orthonormalize(rigid_body* body);
void rigid_body_update_rest(rigid_body* body, float h);
