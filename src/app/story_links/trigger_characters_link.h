#pragma once
// Who the trigger manager tests beside the hero: the AI system's actors and
// the traffic's vehicles; and the hero's previous position, which his
// player interface records each frame, so that a fast hero sweeps through
// a trigger instead of jumping over it.
// Filled into the world's game table that the district streaming link
// installs.

struct world_game_services;
void trigger_character_answers(world_game_services& s);
