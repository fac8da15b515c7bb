#pragma once
// The global natives through which mission and combat scripts read what the
// hero is doing: his locomotion state, the webcast approach, the swing and
// pole swing, the dodge and focus states, his targets and combo counts, the
// alignment meter and the camera's facing; and the two web acts (break the
// web, hide the dangles). None takes an argument; each reaches the hero
// through the game's hero entity and the player interface in his table.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> hero_state_natives();
