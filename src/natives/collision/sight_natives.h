#pragma once
// The scripts' line of sight: is the way between two points clear of the
// world and of the entities that block sight.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> sight_natives();
