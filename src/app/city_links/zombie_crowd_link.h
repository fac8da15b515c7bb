#pragma once
// The zombie crowd stands still while the game is paused, the pause menu is
// open or the loading screen covers the view, and makes and destroys its
// zombies in the world's entity list.
// Filled into the world's game table that the district streaming link
// installs.

struct world_game_services;
void zombie_crowd_answers(world_game_services& s);
