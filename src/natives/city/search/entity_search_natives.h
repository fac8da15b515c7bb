#pragma once
// The radius searches of entities for scripts: the handles of every entity
// near a point that passes the kind flags, appended to a script's array
// after it is emptied; the count is the result. The game's search clamps
// the radius at 200; the legacy one does not. Also the living entities of a
// damage type number, in list order or nearest the hero first.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> entity_search_natives();
