#pragma once
// What the physics frame asks of the physical interfaces (finding an
// entity's interface, starting its prop physics, evicting the oldest held
// prop, gravity and pendulums), as the table the physics installs.

#include "physics/game/physics_world.h"

// The answers of the physical interfaces. Until the physical interface
// itself exists they are the least: no entity has one, so nothing is
// found and no prop is held to evict.
// TODO(interfaces): the physical interface records, their held prop
// physics with ages, their gravity and pendulums.
phys_interface_services physical_interface_physics_services();

// The start and stop of an entity's biped physics: the ragdoll the start
// builds (null when it is refused, and the animation keeps the actor) and
// the stop that releases it. TODO(interfaces): the interface's biped flag
// 0x80000 and ragdoll record, and the calls from its driver.
struct ragdoll;
ragdoll* physical_interface_start_biped_physics(entity_base* entity);
void physical_interface_stop_biped_physics(ragdoll* r);
