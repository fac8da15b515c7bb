#pragma once
// The global natives that steer the hero through its player interface,
// reached through the game's hero: the upgrade level from the story's
// progress, the suit's script and mode locks, the lock-on target and the
// webcast approach's results; the player entity's zip override anchor; and
// the strength-test requests scripts raise on an entity.

#include <span>

#include "natives/natives_game.h"
#include "script/library/script_core_natives.h"

std::span<const script_core_native> hero_natives();
