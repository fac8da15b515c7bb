#pragma once
// The physics lock: guards the entity records, their map and their body
// chains while physics starts or ends for an entity, and is held by whoever
// changes the bodies from outside the frame step (the moved-entity sweep
// holds it for its whole run). Recursive.

#include "core/locks/recursive_lock.h"

extern recursive_lock physics_lock;

void physics_lock_enter();
void physics_lock_leave();

// Holds the physics lock for its lifetime.
struct physics_lock_scope {
  physics_lock_scope() { physics_lock_enter(); }
  ~physics_lock_scope() { physics_lock_leave(); }
  physics_lock_scope(const physics_lock_scope&) = delete;
  physics_lock_scope& operator=(const physics_lock_scope&) = delete;
};
