#pragma once
// Hands entity drawing what it reads of the game (render/entity_draw/
// entity_draw_services.h): the world's hero. The game installs it when it is
// constructed and resets it when it is destroyed.
//
// TODO(hero): the player interface's target, highlight and suit answers;
// TODO(world): the game clock's time of day, the regions' light sets;
// The zoom map and the sense view's glow come from the UI.

void install_entity_draw_game_services();
void remove_entity_draw_game_services();
