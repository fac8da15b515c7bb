#pragma once
// The webcast approach: the hero flies in on a web toward the webcast
// target and the player times a strike. Its frame is the hero interface's
// update_webcast (hero_webcast.cpp); the records it keeps are the
// interface's webcast fields.

#include <cstdint>

#include "core/base/service_table.h"
#include "entity/handles/entity_handle.h"


// What the approach asks of the areas beside and above the hero. The
// defaults record the call and answer nothing.
struct hero_webcast_services {
  // entity_tracker_note_target: the targeting manager hears of the target
  // that counters the hero (kind 1).
  void (*note_target)(entity_handle target, int32_t kind);
};
extern service_table<hero_webcast_services> hero_webcast_world;

// Three-point blend over t in [0, 1]: a at 0, b at 0.5, c at 1, straight
// between. The approach's distances and windows are blends of the target's
// strength.
float webcast_blend3(float t, float a, float b, float c);
