#pragma once
// The natives through which scripts read and write the player tunables by
// name on an entity's player interface (interface 11).

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> player_natives();
