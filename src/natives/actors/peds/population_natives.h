#pragma once
// The script functions through which a live spawn item's script, and a
// mission's, reach the population: their live item, city-life categories
// and their important entities, safe-zone walls and the entity types
// registered with the spawn manager. Without the spawn table manager, or
// for a caller that runs no live item, each answers its default.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> population_natives();
