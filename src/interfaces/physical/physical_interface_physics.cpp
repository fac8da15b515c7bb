#include "interfaces/physical/physical_interface_physics.h"

#include "physics/game/ragdoll.h"

namespace {

// TODO(interfaces): interface type 1 of the entity's interface table.
physical_interface* find_physical_interface(entity_base*) { return nullptr; }

// TODO(interfaces): stop the held prop with the largest age and release its
// record and bodies.
bool evict_oldest_held_prop() { return false; }

}  // namespace

phys_interface_services physical_interface_physics_services() {
  phys_interface_services s{};
  s.find = find_physical_interface;
  s.evict_oldest = evict_oldest_held_prop;
  return s;
}

ragdoll* physical_interface_start_biped_physics(entity_base* entity) { return ragdoll_create(entity); }

void physical_interface_stop_biped_physics(ragdoll* r) { ragdoll_destroy(r); }
