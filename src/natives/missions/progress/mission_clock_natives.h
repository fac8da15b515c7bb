#pragma once
// The natives of the story act and the game clock: the act the game shows
// and the act whose pack is loaded, whether an act change runs, the act a
// script asks for, the clock moved on to a time of day and read back, and
// the clock rate that scripts may no longer change. Without a mission
// manager each does nothing and answers 0.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> mission_clock_natives();
