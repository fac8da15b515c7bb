#pragma once
// Installs the interfaces' game table whole (interfaces/base/interfaces_game.h)
// from the answers of the links that reach each area: the damage frame's and
// the damage path's, the ragdolls' trigger, the sound's line checks and
// terrains, the tentacles' animation reads and the variants' meshes. Taken
// back whole at shut-down.

void install_interfaces_game();
void remove_interfaces_game();
