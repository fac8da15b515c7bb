#pragma once
// The physics library's part of start-up: the collision geometry, the physics
// world and the actors' collision services.

struct start_list;

// The library's steps in start order (register_physics starts them all,
// unregister_physics stops them in reverse).
extern const start_list physics_start;

void register_physics();
void unregister_physics();
