#pragma once
// The weapon module's world: weapon entities made from their templates in
// the game world's entity list and destroyed there; and the module's answers
// to the combat states.

struct world_game_services;

void install_ai_weapons_link();
void remove_ai_weapons_link();

// The blast's questions to the AI, filled into the world's game table by the
// damage frame's link.
void grenade_blast_ai_answers(world_game_services& s);
