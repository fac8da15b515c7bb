#pragma once
// The zero-argument globals scripts read: the hero and the cameras, the
// state of the interface, the option settings, traffic, the game's time
// steps and clocks, the player type, and the constants that stand for
// debugging aids and counters this game does not keep. Each takes nothing,
// finishes at once and pushes at most one value; one that finds nothing to
// read answers 0 (the player type -1).

#include <span>

#include "natives/natives_game.h"
#include "script/library/script_core_natives.h"

std::span<const script_core_native> global_value_natives();
