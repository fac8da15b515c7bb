#pragma once
// The hero's searches over the world (hero_search_world), in one install:
// the common damageable-entity search over the AI's (the best damageable
// physical entity in a band and cone from a point) that the hero's shared
// utilities and the scripts ask, and the anchor searches' walk over the
// world that the anchor world link fills in.

void install_hero_search_services();
void remove_hero_search_services();
