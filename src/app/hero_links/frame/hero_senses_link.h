#pragma once
// The hero's sense mode reaches the game's hero through these.

void install_hero_senses_services();
void remove_hero_senses_services();

// The game's hero's reflexes mode ends, unless a script holds it on (the
// mission manager's retry); nothing without a hero or its player interface.
void end_world_hero_reflexes();
