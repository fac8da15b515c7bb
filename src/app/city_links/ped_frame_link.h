#pragma once
// The game's answers to the ped frame (the current camera's position and
// forward, the world clock's time scale) and to the scripts' hand-over of
// peds to the ped manager (the reset to a plain pooled ped, and a card
// interface for a ped that has none). Installed with the game, removed with it.

void install_ped_frame_services();
void remove_ped_frame_services();
