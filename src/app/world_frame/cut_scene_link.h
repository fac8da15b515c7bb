#pragma once
// Hands the cut-scene player and the cut-scene resource what they ask of the
// areas above the world: the scene animations' lengths, starting, stopping
// and reading them through the world's scene-animation player, the entities
// the scenes park, create and restore, and the hero's freezes. What is not
// answered here keeps the player's defaults.

void install_cut_scene_services();
void remove_cut_scene_services();
