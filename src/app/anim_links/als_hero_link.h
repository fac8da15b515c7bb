#pragma once
// The animation rules that ask whether the hero has an upgrade read the
// world's upgrade store, as the hero's interface reaches it (the mocomp
// answers install it with the animation's other questions of the hero).

#include <cstdint>

// Whether the upgrade of that name is purchased.
bool als_hero_upgrade_purchased(uint32_t name);
