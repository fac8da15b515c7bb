#include "ai/framework/ai_world_services.h"

#include "ai/civilian/sidewalk/sidewalk_link.h"
#include "physics/collision/static_world/static_collision_world.h"

namespace {

float noon() { return 12.0f * 3600.0f; }
// Without the game's clock, traffic drives by day.
bool always_day() { return true; }

uint32_t active_regions(uint32_t* out, uint32_t capacity) {
  const active_region_entry* slots = active_region_table();
  uint32_t n = 0;
  for (uint32_t slot = 0; slot < active_region_count && n < capacity; ++slot) {
    const uint16_t region = active_region_entry_index(slots[slot]);
    if (region != active_region_free) out[n++] = region;
  }
  return n;
}

constexpr ai_world_services defaults = [] {
  ai_world_services s = answering_nothing<ai_world_services>();
  s.line_clear = [](const vector3d&, const vector3d&) { return true; };
  s.loaded_region = [](uint32_t) -> uint32_t { return sidewalk_no_region; };
  s.game_seconds = noon;
  s.is_daytime = always_day;
  s.loaded_regions = active_regions;
  return s;
}();

}  // namespace

constinit service_table<ai_world_services> ai_world{defaults};
