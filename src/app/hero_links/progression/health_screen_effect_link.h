#pragma once
// The low-health screen effect's view of the game: its pause flag, the cut
// scene player and the game's running time.

// Filled into hero_world's install (hero_block_link.cpp).

struct hero_world_services;

void health_screen_effect_answers(hero_world_services& s);
