#pragma once
// The global natives that steer the hero through its player interface,
// reached through the game's hero: the upgrade level from the story's
// progress, the suit's script and mode locks, the lock-on target and the
// webcast approach's results; and the player entity's zip override anchor.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> hero_natives();
