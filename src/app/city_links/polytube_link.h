#pragma once
// The app's part in the polytubes: at shut-down the meshes the world's tubes
// released go with them (the renderer answers their drawing from its own
// start step).

void remove_polytube_services();

// The tentacles' reads of the owner's animation, set into the interfaces'
// game table (entity_links/interfaces_game_link.h).
struct interfaces_game_services;
void tentacle_anim_answers(interfaces_game_services& tentacles);
