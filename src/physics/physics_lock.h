#pragma once
// The physics lock: held by whoever changes the physics worlds' bodies from
// outside their own step (the moved-entity sweep holds it for its whole run).
// Recursive.

void physics_lock_enter();
void physics_lock_leave();
