#pragma once
// What the hero's guard (plr_blocking_state) reads of a caught grenade's
// launcher. What the guard asks of the areas above the hero (the grenade, the
// world's time, the quest manager) is in hero/interface/hero_world.h.

#include <cstdint>

#include "hero/interface/hero_world.h"

// The launcher flag word's bits that send a returned grenade back at its
// attacker rather than toward where he stands.
inline constexpr uint32_t grenade_launcher_return_at_entity_bits = (1u << 17) | (1u << 31);
