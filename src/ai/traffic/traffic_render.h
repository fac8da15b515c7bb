#pragma once
// The traffic's two render passes after the world: the light vehicles
// (every visible pool record drawn as an instance of its model's
// level-of-detail mesh, grouped by model into instance nodes of the current
// scene), and the headlights at night (a quad in front of every record and
// every full traffic vehicle).

#include <cstdint>

#include "core/base/service_table.h"

struct traffic_manager;

inline constexpr uint32_t traffic_render_group_limit = 32;
inline constexpr float traffic_render_frustum_slack = 10.0f;
inline constexpr float traffic_fading_sort_value = 200.0f;

// The passes' time of day is ai_world's game_seconds.

// Nothing until traffic has started; else the light vehicle pass.
void traffic_render_frame();
void traffic_render_light_vehicles(traffic_manager& m);
void render_vehicle_headlights();

// What the last light vehicle pass did (for tests and the run summary).
struct traffic_render_tally {
  uint32_t opaque;         // instances written to opaque nodes
  uint32_t fading;         // instances written to fading nodes
  uint32_t nodes;          // nodes linked into the scene
  uint32_t skipped_types;  // visible records of models beyond the 32 groups
  uint32_t lost;           // records whose node or array the arena could not give
  uint32_t headlights;     // headlights the last headlight pass's batch held
};
const traffic_render_tally& traffic_render_tally_get();
