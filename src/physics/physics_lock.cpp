/*
 * Keeps one recursive lock behind two functions; each enter needs its own leave.
 */
#include "physics/physics_lock.h"

#include "core/locks/recursive_lock.h"

namespace {
recursive_lock lock{};
}

void physics_lock_enter() { recursive_lock_enter(&lock); }
void physics_lock_leave() { recursive_lock_release(&lock); }
