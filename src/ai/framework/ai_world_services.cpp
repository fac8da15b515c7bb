#include "ai/framework/ai_world_services.h"

#include "ai/civilian/sidewalk/sidewalk_link.h"
#include "physics/collision/static_world/static_collision_world.h"

namespace {

const char* no_name(const region*) { return ""; }

void no_regions_at_point(const vector3d&, std::vector<region*>* out) {
  if (out != nullptr) out->clear();
}

void no_corners(const region*, vector3d* corners8) {
  for (int i = 0; i < 8; ++i) corners8[i] = vector3d(0, 0, 0);
}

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
  s.pf_name = no_name;
  s.pf_find_regions_at_point = no_regions_at_point;
  s.pf_box_corners = no_corners;
  s.loaded_region = [](uint32_t) -> uint32_t { return sidewalk_no_region; };
  s.game_seconds = noon;
  s.is_daytime = always_day;
  s.loaded_regions = active_regions;
  return s;
}();

}  // namespace

constinit service_table<ai_world_services> ai_world{defaults};
