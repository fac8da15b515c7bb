#pragma once
// The natives that make world objects from nothing: "create_beam",
// "create_polytube" and "create_web_wall" answer the new entity's handle
// (0 when nothing was made); "swap_hero_costume(text, number)" makes the
// hero anew from the named character, in place when the number is not 0.
// The objects are the game's to make; it answers them in natives_game
// (natives/natives_game.h).

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> world_object_natives();
