#pragma once
// Hands the hero's frame what it asks of the game (hero/interface/hero_frame.h):
// the hero teleport on the game's world. The game installs it when it is
// constructed and resets the table when it is destroyed.

void install_hero_frame_services();
void remove_hero_frame_services();
