#pragma once
// The script functions of city life on the HUD: the city-life trackers (one
// radar marker for the members of a street event, at their centre; handles
// count up from 0, so 0 is a valid one), their quest events, and the four
// messages a city-life script shows when its event is complete, earns
// experience, fails or is under way.
//
// City-life trackers a script makes are recorded for its instance; when the
// instance ends, those still in the table are removed.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> city_life_natives();

// The release of an ending instance's city-life trackers.
void install_city_life_release_hook();
void remove_city_life_release_hook();
