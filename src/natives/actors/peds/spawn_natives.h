#pragma once
// The script functions that fence parts of the city off from spawning: the
// named no-spawn zones and arbitrary regions of the spawn tables (nothing,
// or false, while the spawn table manager does not exist), and the debris
// zones that keep the street wreckage away; the end of an ally summon; and
// the persistence data that spawn item scripts save for the item respawned
// in their place.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> spawn_natives();
