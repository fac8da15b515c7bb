#pragma once
// The hero's challenges reach the game's animated camera and the world's
// region table through these.

// Filled into hero_world's install (hero_block_link.cpp).

struct hero_world_services;

void challenge_game_answers(hero_world_services& s);
