#pragma once
// The natives that wait in dilated game time and set the global time
// dilation. The world clock lives in the app's world object: the natives
// read it through natives_game, which the game installs at its construction.

#include <span>

#include "natives/natives_game.h"
#include "script/library/script_core_natives.h"

std::span<const script_core_native> time_dilation_natives();
