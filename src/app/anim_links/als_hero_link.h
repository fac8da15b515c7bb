#pragma once
// The animation rules that ask whether the hero has an upgrade read the
// world's upgrade store, as the hero's interface reaches it.

void install_als_hero_services();
void remove_als_hero_services();
