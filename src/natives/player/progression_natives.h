#pragma once
// The natives of the hero's progression that scripts call: experience orbs
// worth an amount, flying to the hero from a point, and the upgrade store's
// lookups and purchases (each does nothing without the store).

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> progression_natives();
