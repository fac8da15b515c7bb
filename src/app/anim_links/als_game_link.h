#pragma once
// What the animation area reads of the entity interfaces and the game: the
// damage, standing, physical and script-data interfaces the logic system's
// computed variables read, the standing flags and floor offset the motion
// compensators steer, the game's current camera and its frame time, the
// spawn tables' stars mode and the physics records' velocities; the owner's
// culling, time scale, capsule and floor snap; the meta animations' reads of
// the logic system; and the hero's answers to the compensators.

#include <cstdint>

class entity_base;

// The tentacles the base state drives (the polytube link installs these for
// the tentacle interface): whether the owner's base animation layer has a
// current state, and a float parameter of it by name hash (its value twice).
bool als_tentacle_has_anim_state(entity_base* owner);
bool als_tentacle_state_float(entity_base* owner, uint32_t name, float* value, float* second);

void install_als_game_services();
void remove_als_game_services();
