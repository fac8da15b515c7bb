#pragma once
// What the animation area reads of the entity interfaces and the game: the
// damage, standing, physical and script-data interfaces the logic system's
// computed variables read, the standing flags and floor offset the motion
// compensators steer, what a recorded scene stops and restores on its
// members, the game's current camera and its frame time, the spawn tables'
// stars mode and the physics records' velocities; the owner's culling, time
// scale, capsule and floor snap; the tentacles the base state drives and the
// occupants a vehicle keeps in their seats.

void install_als_game_services();
void remove_als_game_services();
