#pragma once
// The weapon natives: a weapon entity fired as a gun, rocket or grenade by
// itself; and an AI actor's weapon module by weapon name (enable, draw,
// holster, availability, busy, state, entity, fire). Anything other than an
// actor with a weapon module answers the default and changes nothing.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> ai_weapon_natives();
