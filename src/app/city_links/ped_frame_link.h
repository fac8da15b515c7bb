#pragma once
// The game's answers to the scripts' hand-over of peds to the ped manager
// (the reset to a plain pooled ped, and a card interface for a ped that has
// none), filled into the world's game table that the district streaming
// link installs.

struct world_game_services;
void scripted_ped_answers(world_game_services& s);
