#pragma once
// What the missions ask of the heads-up display, which belongs to the user
// interface above the world: the objective lines the progression registry
// hands to the announcement message box, and the collectibles' pick-up
// lines and zoom-map refresh, in mission_ui. The UI installs the whole table
// (ui/mission_ui_link.h); without it the objective lines go nowhere and the
// collectible calls are recorded in the call log and show nothing.

#include <cstdint>

#include "world/missions/mission_manager_hooks.h"
#include "world/missions/objectives/objective_display.h"

