#pragma once
// The hero's player interface frame reaches the game's camera, its speed
// blur level, the summon manager, the world clock and the hero's meters
// through these; the hero's ground probe reaches the regions' ground
// heights.

// Filled into hero_world's install (hero_block_link.cpp).

struct hero_world_services;

void player_frame_answers(hero_world_services& s);
