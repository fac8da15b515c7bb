#pragma once
// Contact rows: every contact-point block of a touching pair becomes one
// manifold of points, each with a normal row and a single friction row whose
// direction follows the sliding velocity. The normal row corrects
// penetration (in the second pass only) and bounces; the friction step folds
// in the change the normal impulse made along the friction direction.
//
// Body A of a contact must be a body of the island with a solver_body; a
// block whose body A has none, or whose manifold does not fit the arena, is
// skipped as a whole: its points exert nothing in that island sub-step and
// its pulse sums stay as they were.

#include <cstddef>
#include <cstdint>

#include "physics/engine/solver/phys_rows.h"

struct solver_contact_point;

struct alignas(16) solver_contact_manifold {
  solver_contact_manifold* next;
  vector4 n;  // from A toward B
  float mu;
  solver_body* sbA;
  solver_body* sbB;  // null: B is an immovable partner
  solver_contact_point* points;
  uint32_t count;
};
static_assert(offsetof(solver_contact_manifold, n) == 16);
static_assert(offsetof(solver_contact_manifold, count) == 48);
static_assert(sizeof(solver_contact_manifold) == 64);

inline constexpr uint32_t solver_contact_normal_skipped = 0x1;    // zero or non-finite Kn
inline constexpr uint32_t solver_contact_friction_skipped = 0x2;  // zero or non-finite Kt

struct alignas(16) solver_contact_point {
  vector4 rA;  // A's lever arm, world axes
  vector4 rB;  // B's lever arm, or B's world point when B has no solver_body
  vector4 t;   // friction direction
  vector4 wAn;
  vector4 wBn;  // or B's point velocity when B has no solver_body
  vector4 wAt;
  vector4 wBt;
  float lambda_n, lambda_t;
  float en, et;
  float bias;
  float Kn, Kt, Knt;
  phys_contact_pulse* pulse;
  uint32_t flags;
};
static_assert(offsetof(solver_contact_point, lambda_n) == 112);
static_assert(offsetof(solver_contact_point, pulse) == 144);
static_assert(sizeof(solver_contact_point) == 160);

inline constexpr float solver_contact_max_correction_speed = 5.0f;

// Clears the contact's previous chain and adds a manifold for every block of
// its current chain.
void rbc_contact_build_rows(rbc_contact* c, phys_solver_context& context, float h);
// Null when the block's body A has no solver_body or the manifold does not fit.
solver_contact_manifold* solver_add_contact_manifold(phys_solver_context& context, rigid_body* a, rigid_body* b,
                                                     phys_contact_block* block, float h);
void solver_contact_manifold_init(solver_contact_manifold* m, rigid_body* a, rigid_body* b,
                                  const phys_contact_block* block, float h);
void solver_contact_point_init(solver_contact_point* p, const solver_contact_manifold* m, const vector4& vrel);
// t from the sliding velocity, else from the normal response, else n x X (Y, Z).
vector4 solver_contact_friction_direction(const solver_contact_point* p, const solver_contact_manifold* m,
                                          const vector4& vrel);
vector4 vector_any_perpendicular(const vector4& n);
// n . ((position of A + rA) - pB); positive when the bodies overlap.
float solver_contact_point_separation(const solver_contact_point* p, const solver_contact_manifold* m);
// Penetration correction and restitution. The bounce threshold is body A's
// gravity-scale field: an approach no faster than it does not bounce.
void solver_contact_point_bias(solver_contact_point* p, const solver_contact_manifold* m, const vector4& vrel,
                               float restitution, float max_bounce_speed, float h, float max_correction_speed);

void solver_contact_manifold_warm_start(solver_contact_manifold* m, uint32_t current_stamp, float h);
void solver_contact_point_solve(solver_contact_point* p, const solver_contact_manifold* m, float& residual);
// After the first pass: both pulse sums {next stamp, lambda / h}, en += bias.
void solver_contact_manifold_store(solver_contact_manifold* m, uint32_t next_stamp, float h);
