#pragma once
// The hero's searches over the AI's: the common damageable-entity search
// (the best damageable physical entity in a band and cone from a point)
// that the hero's shared utilities and the scripts ask.

void install_hero_search_services();
void remove_hero_search_services();
