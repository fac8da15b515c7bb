#pragma once
// The game's answers to the ped frame: the current camera's position and
// forward, and the world clock's time scale. Installed with the game,
// removed with it.

void install_ped_frame_services();
void remove_ped_frame_services();
