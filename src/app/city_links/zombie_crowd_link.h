#pragma once
// The zombie crowd stands still while the game is paused, the pause menu is
// open or the loading screen covers the view, and makes and destroys its
// zombies in the world's entity list.

void install_zombie_crowd_services();
void remove_zombie_crowd_services();
