#pragma once
// The turret's choice of target among every AI of the game: each AI's actor
// is rated from the turret's world frame by the one target rating
// (target_rating.h), and the first to score above every earlier score (from
// 0 up) wins. The walk over the global AI lists runs under the turret search
// lock, which keeps two searches from interleaving.

#include <cstdint>

#include "core/locks/recursive_lock.h"

class entity_base;
struct ai_core;

recursive_lock& turret_search_lock();

// The rating's bounds in its own order: distance band, height band, cone
// and elevation cosines. Without a turret the frame is the world origin
// looking along +z with +y up. team is the rating's team override (20:
// none). Null when no AI scores above 0.
ai_core* find_best_turret_target(entity_base* turret, float min_range, float max_range, float min_height,
                                 float max_height, float min_cos, float min_elevation_cos, uint32_t flags,
                                 uint32_t team);
