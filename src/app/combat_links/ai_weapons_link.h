#pragma once
// The weapon module's world: weapon entities made from their templates in
// the game world's entity list and destroyed there; and the module's answers
// to the combat states.

struct ai_world_services;
struct world_game_services;

// The weapons' answers, filled into the AI's world table by the AI world
// link.
void ai_weapons_world_answers(ai_world_services& s);

// The blast's questions to the AI, filled into the world's game table by the
// damage frame's link.
void grenade_blast_ai_answers(world_game_services& s);
