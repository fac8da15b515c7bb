/*
 * Wraps one global recursive lock; every enter needs its own leave.
 */
#include "physics/game/physics_lock.h"

recursive_lock physics_lock{};

void physics_lock_enter() { recursive_lock_enter(&physics_lock); }
void physics_lock_leave() { recursive_lock_release(&physics_lock); }
