#pragma once
// The scripts' switches of an entity's standing flags (targetable,
// beamable, shadows, visible, physical, suspended), its draw distance, its
// pinning to regions and its collisions with other actors, with the small
// questions about it (visible, occluded, on a pole, its district) and the
// comparison of two handles by value.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> entity_flag_switch_natives();
