#pragma once
// What the manipulable-object files share among themselves: the lock scope,
// the registries' changes and the owner tests.

#include <cstdint>

#include "core/math/vector3d.h"

class entity_base;
class manip_obj_interface;

// Holds the manip lock with its busy byte set.
struct manip_lock_scope {
  manip_lock_scope();
  ~manip_lock_scope();
  manip_lock_scope(const manip_lock_scope&) = delete;
  manip_lock_scope& operator=(const manip_lock_scope&) = delete;
};

// Out of whichever of the four sets the object stands in.
void manip_sets_leave(manip_obj_interface* object);
void manip_all_join(manip_obj_interface* object);
void manip_flagged_join(manip_obj_interface* object);
void manip_auto_join(manip_obj_interface* object);
void manip_auto_leave(manip_obj_interface* object);
// Registers the impact callback on the owner unless it is registered.
void manip_listen_for_impacts(manip_obj_interface* object);
// Out of the flagged list, the auto list and the search results: nothing
// may point at an object that is going.
void manip_forget(manip_obj_interface* object);

// Visible now (first flag word 0x200 set, second word 0x1000 clear) and
// alive.
bool manip_owner_is_visible_now(const entity_base* owner);
bool manip_owner_is_living(entity_base* owner);
// The owner's bounding centre and radius (its visual ones).
void manip_owner_bounds(entity_base* owner, vector3d& centre, float& radius);

// The creation flag of the pick-up's spawns.
inline constexpr uint32_t manip_spawn_creation_flags = 0x2000;
