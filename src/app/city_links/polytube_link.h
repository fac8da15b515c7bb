#pragma once
// Hands the entity model's polytubes and the tentacle interfaces what they
// ask of the areas above them: the renderer's drawing of the tubes, the
// time scale of the world's clock (or an entity's own time interface), and
// whether a cut scene plays. The game installs them when it is constructed
// and resets them when it is destroyed.

void install_polytube_services();
void remove_polytube_services();

// The tentacles' reads of the owner's animation, set into the interfaces'
// game table (entity_links/interfaces_game_link.h).
struct interfaces_game_services;
void tentacle_anim_answers(interfaces_game_services& tentacles);
