#pragma once
// The effect interfaces joined to the game: the world entity that
// world-placed effects and sounds belong to. (The effect containers are the
// world's answers, interfaces_world; the animation state's and the upgrade
// level's the AI's, interfaces_ai; the camera's shakes, the suit and the
// rumble table the hero's, player_interface_setup.)

class world;

// Makes "the_world_entity" for a started world: from the template
// "inviso_nullo" through the world's entity factory, or a plain invisible
// entity when the template is not loaded; either way with an effect and a
// sound interface. Nothing when it exists already.
void create_world_entity(world* w);
// Destroys the world entity (before the world's entities go).
void effects_world_end(world* w);
