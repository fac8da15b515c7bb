#pragma once
// Doors know the world's hero: he walks them open, unlocking reopens for
// him, and scripts ask whether he stands in a door's triggers.
// Filled into the world's game table that the district streaming link
// installs.

struct world_game_services;
void door_answers(world_game_services& s);
