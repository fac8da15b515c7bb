#pragma once
// The hero's frame: what it asks of the game (the hero teleport) and of the
// meter manager are members of hero_world (hero/interface/hero_world.h).

#include <cstdint>

#include "hero/interface/hero_world.h"

// The meter focus mode spends.
inline constexpr int32_t hero_focus_meter_type = 0;
