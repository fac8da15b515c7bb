#pragma once
// The natives that suspend and resume all AI, and that disable one actor's
// AI a level at a time. The hero lives in the app's
// world object, so the app installs the answer to "the hero's AI core".

#include <cstdint>
#include <span>

#include "natives/natives_game.h"
#include "script/library/script_core_natives.h"


// The AI suspend count the two natives keep: raised by each suspend-all,
// lowered by each unsuspend-all; while it is 0 or less the hero's own AI
// is kept disabled by one more level.
int32_t ai_suspend_all_count();
void ai_suspend_all_count_reset();

std::span<const script_core_native> ai_natives();
