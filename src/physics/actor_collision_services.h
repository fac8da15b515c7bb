#pragma once
// What actors ask of their collision geometry (kind, flags, bounding
// sphere, capsule shape, the segment test), answered by the collision
// area. Installed at start-up, taken back at shut-down.

void install_actor_collision_services();
void remove_actor_collision_services();
