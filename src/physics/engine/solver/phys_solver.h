#pragma once
// The island solver: one island of a world sub-step at a time. It cuts the
// island's share of the sub-step into island sub-steps, prepares the
// constraints once, and in every island sub-step carves fresh solver bodies
// and rows from the arena, runs the sub-step solve and lets the constraint
// kinds update themselves. User bodies that constraints name are replaced,
// for the time of the solve, by private copies (proxies) that move along
// their own velocity, so the island sees them move within the sub-step
// while the real records stay untouched.
//
// Everything the solver makes lives for one island solve and comes from a
// bump arena over the world's body scratch block; nothing is allocated from
// a heap. A record that does not fit is not made: a body without a
// solver_body sits out that island sub-step (immovable for the rows), a row
// or manifold that does not fit is skipped, and a constraint whose proxy or
// restore record does not fit keeps naming the real user body. The first
// carve that fails in a frame prints one line.

#include <cstdint>

#include "physics/engine/solver/phys_rows.h"
#include "physics/engine/phys_world.h"

// A copy of a user body as the solver sees it, in the proxy tree (ordered by
// the replaced body's address) and in the island's proxy list.
struct alignas(16) solver_proxy {
  user_rigid_body body;
  solver_proxy* next;  // newest first
  const rigid_body* key;
  solver_proxy* left;
  solver_proxy* right;
  int32_t balance;  // -1, 0, +1
};
static_assert(offsetof(solver_proxy, next) == sizeof(user_rigid_body));

// Gives a constraint's body field back the body it held before the solve.
struct solver_restore {
  solver_restore* next;
  rigid_body** field;
  rigid_body* body;
};

// The island solver's per-solve lists (tree, proxies, restore records).
struct solver_island_state {
  solver_proxy* tree;
  solver_proxy* proxies;
  solver_restore* restores;
};

// The solver arena over [begin, begin + bytes); cursor and mark at begin.
void phys_solver_set_arena(phys_solver_context& context, void* begin, uint32_t bytes);

// Called at the start of every frame step: the solver's out-of-memory and
// non-finite body lines are printed at most once a frame.
void phys_solver_frame_begin();
// Prints the non-finite body line unless it was printed in this frame.
void phys_solver_report_non_finite_body();

// Rebuilds the body's world inverse inertia Rt D R from its orientation rows
// and body-axis inverse inertia.
void rigid_body_world_inverse_inertia(const vector4& inv_inertia, const matrix4x4& pose, vector4 out_rows[3]);

// Replaces one kinematic end of the constraint by its proxy (made on first
// use) and records how to restore it.
void phys_island_proxy_partner(phys_solver_context& context, solver_island_state& state, rbc_base* constraint);
solver_proxy* solver_proxy_tree_find(solver_proxy* root, const rigid_body* key);
void solver_proxy_tree_insert(solver_proxy*& root, const rigid_body* key, solver_proxy* proxy);
// Moves the proxy along its own velocities over h (no turn limit).
void solver_proxy_advance(solver_proxy* proxy, float h);
