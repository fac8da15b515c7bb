#pragma once
// The effect interfaces joined to the game: the effect container that
// stands in for the effect system, the game's answers (camera, hero, cut
// scene, animation state, upgrade level, suit, rumble table) and the world
// entity that world-placed effects and sounds belong to.

class world;

void install_effects_link();
void remove_effects_link();

// Makes "the_world_entity" for a started world: from the template
// "inviso_nullo" through the world's entity factory, or a plain invisible
// entity when the template is not loaded; either way with an effect and a
// sound interface. Nothing when it exists already.
void create_world_entity(world* w);
// Destroys the world entity (before the world's entities go).
void effects_world_end(world* w);
