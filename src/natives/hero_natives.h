#pragma once
// The global natives that steer the hero through its player interface,
// reached through the game's hero: the upgrade level from the story's
// progress.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> hero_natives();
