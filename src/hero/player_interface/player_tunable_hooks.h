#pragma once
// The hero area's answers to the player tunables (interfaces/player/
// player_tunables.h): the jump kind words and descriptions, the reflexes
// level and the axes' enabled bytes, set among the hero's player interface
// answers (player_interface_setup_answers).

struct player_interface_setup_services;

void player_tunable_answers(player_interface_setup_services& s);
