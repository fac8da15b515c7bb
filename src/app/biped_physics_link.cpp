#include "app/biped_physics_link.h"

#include "anim/mocomp/biped_physics_services.h"
#include "physics/game/physics_lock.h"

void install_biped_physics_services() {
  // TODO(physics): the impulses, pose capture and release of the ragdolls.
  biped_physics_services s{};
  s.lock_enter = &physics_lock_enter;
  s.lock_leave = &physics_lock_leave;
  biped_physics_ops.install(s);
}

void remove_biped_physics_services() { biped_physics_ops.reset(); }
