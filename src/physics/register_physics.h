#pragma once
// The physics library's part of start-up: the collision geometry, the physics
// world and the actors' collision services.

void register_physics();
void unregister_physics();
