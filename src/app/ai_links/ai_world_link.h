#pragma once
// What the AI and the entity interfaces ask of the game world around them:
// the view the carry prompt is placed in, the hospitals, the static world's
// line checks, the cut scene, the world's entity list, the wandering peds'
// navmesh walking, the combat state's world questions and the world's
// weapons.

void install_ai_world_services();
void remove_ai_world_services();

// The sound interface's line check and terrains, set into the interfaces'
// game table (entity_links/interfaces_game_link.h).
struct interfaces_game_services;
void sound_world_answers(interfaces_game_services& sound);
// The weapons' collision pair list, for the manipulable objects.
void manip_world_answers(interfaces_game_services& m);
