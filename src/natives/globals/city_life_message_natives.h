#pragma once
// City life's messages on the HUD's message display (10 s, city life's
// colour): a text by id, one filled with a number, and the completion line,
// which also awards its amount as the hero's experience and holds back the
// city-life series quests; and the request that the quests' progression
// be worked out again.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> city_life_message_natives();
