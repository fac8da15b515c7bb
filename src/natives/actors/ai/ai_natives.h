#pragma once
// The natives that suspend and resume all AI, and that disable one actor's
// AI a level at a time. The hero lives in the app's
// world object, so the app installs the answer to "the hero's AI core".

#include <cstdint>
#include <span>

#include "core/base/service_table.h"
#include "script/library/script_core_natives.h"

struct ai_core;

struct natives_ai_services {
  // The hero's AI core; null without a hero or without AI.
  ai_core* (*hero_core)();
  // Whether the loading screen reports that it is showing (the game asks
  // the UI root).
  bool (*loading_screen_showing)();
};
// Without a world there is no hero and no loading screen.
extern service_table<natives_ai_services> natives_ai;

// The AI suspend count the two natives keep: raised by each suspend-all,
// lowered by each unsuspend-all; while it is 0 or less the hero's own AI
// is kept disabled by one more level.
int32_t ai_suspend_all_count();
void ai_suspend_all_count_reset();

std::span<const script_core_native> ai_natives();
