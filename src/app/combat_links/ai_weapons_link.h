#pragma once
// The weapon module's world: weapon entities made from their templates in
// the game world's entity list and destroyed there; and the module's answers
// to the combat states.

void install_ai_weapons_link();
void remove_ai_weapons_link();
