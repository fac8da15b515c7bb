#pragma once
// Loading and releasing the script executables that entities and missions
// need. Executables are resources of type 9 keyed by the hash of their name;
// the script manager keeps them by key with a reference count, so each
// acquire is matched by one release.
//
// Lock order: the script manager's lock, then the resource system's two
// (script_manager.h keeps the whole order).

#include <cstdint>

#include "resources/resource_key.h"

class entity_base;
class resource_pack_slot;

// Under the resource locks, with the slot (when given) the current resource
// context: finds the executable in the slot's pack, or in the current
// context without a slot. When found, copies the key to *found_key (when
// given) and loads it through the manager: a first load links it and starts
// it at once with the manager's frame time; a later one adds a reference.
// False when the executable is not found, not loaded or does not start;
// nothing is reported.
bool acquire_script_executable_by_key(resource_key key, resource_key* found_key, resource_pack_slot* slot);
// The key built from the name (type 9), in the entity's pack or the slot's.
bool acquire_script_executable(const char* name, resource_key* key_out, const entity_base* entity);
bool acquire_script_executable_in(const char* name, resource_key* key_out, resource_pack_slot* slot);
// The same load without the start: a first load waits in the manager's start
// queue for its next step (a mission's executable, whose scripts may end the
// mission, starts only once the mission runs).
bool load_script_executable_in(const char* name, resource_key* key_out, resource_pack_slot* slot);

// Finds the executable as the acquire does and drops one reference on it in
// the manager, which unloads it at zero; answers whether it was found.
bool release_script_executable_by_key(resource_key key, resource_pack_slot* slot);
bool release_script_executable(const char* name, const entity_base* entity);
bool release_script_executable_in(const char* name, resource_pack_slot* slot);

// The key of an executable's name.
resource_key script_executable_key(const char* name);

// The entity script services of actors (entity/actor/actor_services.h),
// installed with the game's script hooks: an actor's "__enx" instance made
// from its executable at set-up with its constructor run for it, paused and
// unpaused with the actor, destroyed and its executable released at the
// actor's tear-down; and the script side of the event registry's script
// callbacks, all in one table.
void install_actor_script_services();
void remove_actor_script_services();
