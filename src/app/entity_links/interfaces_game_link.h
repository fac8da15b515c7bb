#pragma once
// Installs the interfaces' game table whole (interfaces/base/interfaces_game.h)
// from the answers of the links that reach each area: the AI's seat answers,
// the damage frame's, the damage path's and the impact damage's, the
// ragdolls' trigger, the sound's line checks and terrains, the tentacles'
// animation reads, the variants' meshes, the rewards, the vehicles and the
// manipulable objects' collision pairs. Taken back whole at shut-down.

void install_interfaces_game();
void remove_interfaces_game();
