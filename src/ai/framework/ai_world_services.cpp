/*
 * Supplies the answers the AI gets about its surroundings until others are installed. The defaults
 * start from a table that answers nothing, and single members are then replaced where an empty
 * answer would mislead or where engine code can answer already. Callers reach them through one
 * shared service table.
 */
#include "ai/framework/ai_world_services.h"

#include "ai/civilian/sidewalk_link.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/road/traffic_signals.h"
#include "ai/traffic/spawn/traffic_spawn.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity_base.h"
#include "physics/collision/static_world/static_collision_world.h"

namespace {

const char* no_name(const region*) { return ""; }

// Clearing matters because a caller may reuse the vector; regions from an earlier query would
// otherwise look found. A null vector is accepted.
void no_regions_at_point(const vector3d&, std::vector<region*>* out) {
  if (out != nullptr) out->clear();
}

void no_corners(const region*, vector3d* corners8) {
  for (int i = 0; i < 8; ++i) corners8[i] = vector3d(0, 0, 0);
}

float noon() { return 12.0f * 3600.0f; }
// Without the game's clock, traffic drives by day.
bool always_day() { return true; }

// Packs the occupied slots together and returns how many were written, never more than capacity.
// Slots holding 7, free, 12 give 7, 12 and a count of 2, so an output position is not a slot
// number.
uint32_t active_regions(uint32_t* out, uint32_t capacity) {
  const active_region_entry* slots = active_region_table();
  uint32_t n = 0;
  for (uint32_t slot = 0; slot < active_region_count && n < capacity; ++slot) {
    const uint16_t region = active_region_entry_index(slots[slot]);
    if (region != active_region_free) out[n++] = region;
  }
  return n;
}

float default_length(entity_base*) { return 5.0f; }
float no_offset(entity_base*) { return 0.0f; }
// Without the vehicle code, only the transform moves.
void move_entity(entity_base* v, const matrix4x4& t) { v->set_abs_po(t); }

bool default_available(vehicle* v, bool force, uint32_t, uint32_t seat) { return v->can_be_taken(force, seat); }
// The is_actor test must come first: the static cast is valid only for an actor.
bool default_has_animation(entity_base* e) { return e->is_actor() && static_cast<actor*>(e)->get_als() != nullptr; }
uint32_t default_zero(vehicle*) { return 0; }
vector3d default_velocity(entity_base* e) {
  // Starts at zero, so the result is defined even if the entity writes nothing.
  vector3d v(0.0f, 0.0f, 0.0f);
  e->get_abs_velocity(v);
  return v;
}
void default_windows(vehicle*, bool) {}

// Built at compile time, which lets the constinit table below be ready before any dynamic
// initialiser runs.
constexpr ai_world_services defaults = [] {
  ai_world_services s = answering_nothing<ai_world_services>();
  s.line_clear = [](const vector3d&, const vector3d&) { return true; };
  s.pf_name = no_name;
  s.pf_find_regions_at_point = no_regions_at_point;
  s.pf_box_corners = no_corners;
  // Zero would be a valid region index, so an empty slot needs this separate value.
  s.loaded_region = [](uint32_t) -> uint32_t { return sidewalk_no_region; };
  s.game_seconds = noon;
  s.is_daytime = always_day;
  s.loaded_regions = active_regions;
  s.length = default_length;
  s.centre_offset = no_offset;
  s.set_po = move_entity;
  s.available_to = default_available;
  s.has_animation = default_has_animation;
  s.condition = default_zero;
  s.state_word = default_zero;
  s.velocity = default_velocity;
  s.set_windows_visible = default_windows;
  s.find_model = traffic_depot_model;
  s.model_tint_word = traffic_model_tint;
  s.signal_state_for_vehicle = traffic_intersection_signal;
  s.lane_signal_state = lane_signal_state;
  s.spawn_and_lod_steps = traffic_spawn_and_lod_steps;
  s.light_pool_update = traffic_light_pool_update;
  s.lod_fade_step = traffic_lod_fade_step;
  s.density_check = traffic_density_check;
  return s;
}();

}  // namespace

constinit service_table<ai_world_services> ai_world{defaults};
const service_default_declared ai_car_has_animation{ai_world, "has_animation", "the actor's own animation system"};
const service_default_declared ai_car_velocity{ai_world, "velocity", "the body's world velocity"};
