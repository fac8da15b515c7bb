#pragma once
// The entity natives that start and stop effects, set the sense glow and
// the detectable flag and test for an actor, and the two globals that ask
// for an entity's tracker. A gone entity makes each do nothing and answer
// 0; the actor-only ones leave other entities alone.

#include <span>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "script/library/script_core_natives.h"

std::span<const script_core_native> effect_marker_natives();

// A world point in the local frame of a rigid world transform (rows x, y,
// z axes, then the position): its offset from the position along each axis.
vector3d world_point_in_frame(const matrix4x4& world, const vector3d& point);
