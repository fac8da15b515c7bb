#pragma once
// The hero's sense mode reaches the game's hero through these.

void install_hero_senses_services();
void remove_hero_senses_services();
