/*
 * Turns a hit into a force on at most one ragdoll body. The wounded push raises the hit direction,
 * chooses body and strength from the standing state or a random case, and only then takes the
 * physics lock. The body push it ends in takes no lock itself and does the bounds and mass checks
 * for both entry points.
 */
#include "ai/combat/hits/ragdoll_impulse.h"

#include <cstdlib>

#include "core/math/scalar/random.h"
#include "core/math/vector4.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/engine/phys_world.h"
#include "physics/game/physics_lock.h"
#include "physics/game/ragdoll/ragdoll.h"

namespace {

constexpr float standing_strength = 20.0f;
constexpr float falling_strength = 15.0f;

// A case of the draw: the body it pushes and how many base forces.
struct push_case {
  uint32_t body;
  float times;
};

// The tests run in ascending order, so each one relies on the earlier ones having failed: k = 10
// fails "<= 8", passes "<= 10" and gives body 2 at four times the force.
push_case case_of(int32_t k) {
  if (k <= 2) return {7, 2.0f};
  if (k <= 4) return {9, 2.0f};
  if (k <= 8) return {0, 1.0f};
  if (k <= 10) return {2, 4.0f};
  return {4, 4.0f};
}

int32_t draw_case(bool spread) {
  // The remainder gives 0-11, so one is added to reach cases 1-12: a draw of 32767 leaves 7, which
  // is case 8.
  if (spread) return std::rand() % 12 + 1;
  // The first draw's order matters: it comes before the case's own.
  if (random_float(2.0f) - 1.0f > 0.0f) return std::rand() % 4 + 1;
  return std::rand() % 4 + 9;
}

}  // namespace

void apply_ragdoll_body_impulse(ragdoll* r, uint32_t body, const vector3d& v) {
  if (r == nullptr || body >= static_cast<uint32_t>(r->physics.bodies.count)) return;
  const rigid_body* b = r->physics.bodies[static_cast<int32_t>(body)];
  // A body without a positive mass has nothing to divide by.
  if (b == nullptr || !(b->inv_mass > 0.0f)) return;
  // The stored value is already one over the mass, so multiplying by it divides the push by the
  // mass.
  const float k = b->inv_mass;
  ragdoll_apply_force(r->physics, static_cast<int32_t>(body), vector4(v.x * k, v.y * k, v.z * k, 0.0f));
}

void apply_wounded_ragdoll_impulse(entity_base* e, const vector3d& d, bool spread, float scale) {
  if (e == nullptr) return;
  physical_interface* pi = find_physical_interface(e);
  ragdoll* r = pi != nullptr ? pi->get_biped_physics() : nullptr;
  if (r == nullptr) return;
  // The direction is not normalised, so its length also scales the push: (1, 0, 0) becomes (1, 2,
  // 0), which at strength 20 is (20, 40, 0).
  const vector3d lifted(d.x, d.y + 2.0f, d.z);
  uint32_t body = 0;
  vector3d force = vector3d_scale(lifted, standing_strength * scale);
  const standing_interface* si = find_standing_interface(e);
  if (si == nullptr || !si->is_standing()) {
    const push_case c = case_of(draw_case(spread));
    body = c.body;
    force = vector3d_scale(vector3d_scale(lifted, falling_strength * scale), c.times);
  }
  physics_lock_scope physics;
  apply_ragdoll_body_impulse(r, body, force);
}
