#pragma once
// What the cross-neighbourhood spawns ask of the user interface, which sits
// above the world, is mission_ui's (world/missions/mission_manager_hooks.h):
// radar fog markers and their trackers, zoom-map points of interest, the
// black loading screen and the 3-D dialog that asks the player first. The ui installs the answers at start-up; until it does, the
// defaults answer as a game without it would (no markers, no map slots, no
// black screen, a dialog that opens nowhere and reports option 1).

#include <cstdint>

#include "world/missions/mission_manager_hooks.h"

inline constexpr uint32_t no_map_slot = 0xFFFFFFFFu;
// The zoom map's kind for a cross-neighbourhood point.
inline constexpr int32_t cross_map_point_kind = 32;

