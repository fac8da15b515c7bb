#pragma once
// What the AI and the entity interfaces ask of the game world around them:
// the view the carry prompt is placed in, the hospitals, the static world's
// line checks (and the whole manip table, with the weapons' collision pair
// list), the cut scene, the world's entity list, the wandering peds'
// navmesh walking, the combat state's world questions and the world's
// weapons.

void install_ai_world_services();
void remove_ai_world_services();
