#pragma once
// The request that the quests' progression be worked out again. City
// life's own messages are with its trackers (natives/hud/city_life_natives.h).

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> city_life_message_natives();
