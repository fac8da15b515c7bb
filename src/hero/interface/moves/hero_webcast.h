#pragma once
// The webcast approach: the hero flies in on a web toward the webcast
// target and the player times a strike. Its frame is the hero interface's
// update_webcast (hero_webcast.cpp); the records it keeps are the
// interface's webcast fields.

#include <cstdint>

#include "core/base/service_table.h"
#include "entity/handles/entity_handle.h"

// The targeting manager hears of the target that counters the hero through
// hero_hud's note_target (hero/interface/targeting/
// hero_target_records.h).

// Three-point blend over t in [0, 1]: a at 0, b at 0.5, c at 1, straight
// between. The approach's distances and windows are blends of the target's
// strength.
float webcast_blend3(float t, float a, float b, float c);
