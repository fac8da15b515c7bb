#pragma once
// The scripts' moves and turns over time: each waiting native steps its
// entity once a frame, by the script frame's time in the entity's time, and
// keeps what is left of the move in its own argument slots until the time
// has run out. Also the rotator-table entry and the free debug camera's
// target, roll and orbit.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> entity_motion_natives();
