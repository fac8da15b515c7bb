#pragma once
// The region flags the pathfinder reads of the world's regions, which live
// in the world area above it.

#include <cstdint>
#include <vector>

#include "ai/framework/ai_world_services.h"
#include "core/base/service_table.h"
#include "core/math/vector3d.h"

struct region;

// Region flags the pathfinder reads.
inline constexpr uint32_t pf_region_flag_locked = 0x1;         // kept out of region routes...
inline constexpr uint32_t pf_region_flag_active = 0x8;
inline constexpr uint32_t pf_region_flag_has_pathfinding = 0x400;
inline constexpr uint32_t pf_region_flag_forced = 0x20000;     // ...unless also forced

// What the pathfinder asks of the world's regions is part of ai_world (its
// pf_ members).
