#pragma once
// What the AI and the entity interfaces ask of the game world around them:
// the view the carry prompt is placed in, the hospitals, the static world's
// line checks (and the whole manip table, with the weapons' collision pair
// list), the cut scene, and the world's entity list.

void install_ai_world_services();
void remove_ai_world_services();
