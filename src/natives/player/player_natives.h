#pragma once
// The natives of the player_entity class: the player tunables by name on an
// entity's player interface (interface 11), its one named vector, the swing
// override anchor, and the controller taken over by script: buttons,
// commands and axes switched on and off, fed values as the pad would give
// them (with or without the record's update), reset, and the override mode.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> player_natives();
