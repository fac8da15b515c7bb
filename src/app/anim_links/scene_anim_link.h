#pragma once
// What a recorded scene asks of the game as it takes its members and gives
// them back: the world's free camera as the scene camera, the game camera
// placed where the scene ends, and the AI of the actors it moves held off
// meanwhile. Also whether the game's current camera is the animated one, for
// the animation logic of the actors a scene or a script animates.

void install_scene_anim_services();
void remove_scene_anim_services();
