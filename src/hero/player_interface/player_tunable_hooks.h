#pragma once
// The hero area's answers to the player tunables (interfaces/player/
// player_tunables.h): the jump kind words and descriptions, the reflexes
// level, the axes' enabled bytes and the control set-up. Installed at
// start-up, removed at shut-down.

void install_player_tunable_services();
void remove_player_tunable_services();
