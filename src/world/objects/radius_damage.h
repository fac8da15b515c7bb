#pragma once
// Damage dealt to what lies within a sphere, on behalf of the scripts: the
// hero alone, or every live entity of the loaded regions the sphere reaches
// from the district at its centre, with two optional filters.

#include <cstdint>

#include "ai/names/ai_team_names.h"
#include "core/math/vector3d.h"

// The damage is handed on truncated toward zero. hero_only: only the hero
// can be hurt. spare_mission_tracked: the hero (and every other entity with
// the hero mark) is skipped. team: actors whose AI team likes it are
// spared, unless it is ai_team_none.
void world_radius_damage(const vector3d& centre, float radius, float damage, bool hero_only,
                         bool spare_mission_tracked, uint32_t team);
