// Props, ragdolls and pushes of the physical interface: the bodies of its
// start/stop operations, the forces the game applies to entities, and the
// tests on an object that keeps its own prop record beside its owner. The
// operations themselves are declared with the interface
// (physical_interface.h).
#pragma once

#include <cstdint>

#include "interfaces/base/interfaces_game.h"
#include "core/locks/recursive_lock.h"
#include "entity/events/event_callback.h"

class entity_base;
class event;
struct phys_entity_record;
struct physical_interface;

// Ragdolls running at once; a 17th evicts the first unprotected one.
inline constexpr uint32_t physical_ragdoll_limit = 16;

// What the interface asks of the game areas above it for its ragdolls: the
// double-sphere trigger of the biped-physics-is-weapon switch (its class
// lives with the world objects) and the game clock's frame time. Defaults:
// the reactions do nothing, no trigger is made, frame time 0. They are
// members of interfaces_game (interfaces/base/interfaces_game.h).

// The code callback of "COLLIDE_RAGDOLL" on a running ragdoll's owner: a
// held or flying manipulable object it runs into takes the hit as its own
// impact; anything else with a damage interface, no vehicle, is hurt by a
// hit harder than 5.
void ragdoll_on_collide(event* e, uint32_t recipient, uint32_t data);

// Guards the registry's ragdoll list, apart from the registry lock that the
// world thread holds through the per-frame batch (ragdolls stop inside its
// jobs). Taken after the registry lock when both are.
recursive_lock& physical_interface_ragdoll_lock();

// An object with its own prop record (null when it has none) beside its
// owner: whether it is at rest, and whether it may be used (visible,
// not suspended, alive, and settled when it has a body).
bool physics_holder_is_settled(entity_base* owner, const phys_entity_record* record);
bool physics_holder_is_usable(entity_base* owner, const phys_entity_record* record);
