#include "app/city_links/road_network_link.h"

#include <cstdio>

#include "ai/civilian/sidewalk_link.h"
#include "ai/civilian/attraction_points.h"
#include "ai/traffic/vehicle_model_depot.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/pool/traffic_shared.h"
#include "ai/traffic/road/road_queries.h"
#include "ai/framework/ai_world_services.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "ai/traffic/road/traffic_signals.h"
#include "ai/traffic/spawn/traffic_spawn.h"
#include "ai/traffic/spawn/vehicle_placement.h"
#include "audio/sounds/vehicle_sound.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity.h"
#include "entity/model/services/game_state.h"
#include "world/missions/mission_manager.h"
#include "world/weapons/frame/vehicle_frame.h"
#include "app/game/game.h"
#include "app/world_frame/world.h"
#include "entity/handles/entity_id.h"
#include "entity/kinds/vehicle.h"
#include "hero/cameras/camera.h"
#include "interfaces/vehicle/vehicle_damage.h"
#include "physics/collision/static_world/region_graph.h"
#include "world/streaming/regions/region.h"
#include "ai/modules/ai_root_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/traffic/traffic_render.h"
#include "entity/actor/actor.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/occupant_interface.h"
#include "physics/collision_geometry.h"
#include "render/city/entity_sphere_region_job_type.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "world/weapons/frame/vehicle_frame.h"

namespace {

region* region_at(uint32_t i) {
  region_table* t = world_region_table();
  if (t == nullptr || i >= t->regions.size()) return nullptr;
  return t->regions[i];
}

uint32_t count() {
  region_table* t = world_region_table();
  return t != nullptr ? static_cast<uint32_t>(t->regions.size()) : 0;
}

// Horizontal: lanes lie 0.2 below the road surface, under the floor of
// the region's box, and heights are compared apart from the plan.
bool contains(uint32_t i, const vector3d& p) {
  region* r = region_at(i);
  if (r == nullptr) return false;
  region_bounds_index b;
  region_bounds_and_index(b, r);
  return p.x >= b.min.x && p.x <= b.max.x && p.z >= b.min.z && p.z <= b.max.z;
}

uint32_t connection_count(uint32_t i) {
  region* r = region_at(i);
  return r != nullptr ? static_cast<uint32_t>(r->connections.size()) : 0;
}

uint32_t connected(uint32_t i, uint32_t c) {
  region* r = region_at(i);
  return r != nullptr && c < r->connections.size() ? r->connections[c] : 0xffffffffu;
}

bool bounds(uint32_t i, vector3d* min, vector3d* max) {
  region* r = region_at(i);
  if (r == nullptr) return false;
  region_bounds_index b;
  region_bounds_and_index(b, r);
  *min = b.min;
  *max = b.max;
  return true;
}

// The nine loaded-region slots of the sidewalk code: the loaded regions in
// the order of the world's region list.
uint32_t loaded_region(uint32_t slot) {
  region_table* t = world_region_table();
  if (t == nullptr) return sidewalk_no_region;
  uint32_t seen = 0;
  for (uint32_t i = 0; i < t->regions.size(); ++i)
    if (t->regions[i] != nullptr && t->regions[i]->is_loaded() && seen++ == slot) return i;
  return sidewalk_no_region;
}

bool world_ready() { return g_world != nullptr && world_region_table() != nullptr; }


bool region_has_lights(uint32_t i) {
  region* r = region_at(i);
  return r != nullptr && r->traffic_light_info != nullptr;
}

void region_lights_set(uint32_t i, uint32_t ways, uint32_t approach, int32_t main, int32_t crossing) {
  // The region's traffic-light data (the 24-byte type 13 object bound with
  // its district) is a name word at 0 and the vector of 12-byte light
  // records at 4, but which entity table a record's index points into is
  // not known, so no light model can be found to switch and the call
  // changes nothing.
  (void)i;
  (void)ways;
  (void)approach;
  (void)main;
  (void)crossing;
}

entity_base* create_vehicle_entity(uint32_t template_hash, uint32_t id) {
  if (g_world == nullptr) return nullptr;
  return world_create_entity_with_id(&g_world->entity_list, template_hash, &id, 1);
}

void set_vehicle_model(entity_base* e, uint32_t model_name) {
  // The vehicle is readied as its model (the depot's record stays with it:
  // its paint is the model's tint, and a car traffic takes back into a
  // record gives the record that model).
  if (e == nullptr || !e->is_vehicle() || e->is_vehicle_placeholder()) return;
  auto* v = static_cast<vehicle*>(e);
  v->apply_model(model_name);
  // Its lamps start out, in the model's light word.
  vehicle_set_light_flags(v, v->model, false, false, false, false);
}

bool vehicle_position(entity_base* v, vector3d* out) {
  if (v == nullptr) return false;
  v->get_abs_position(*out);
  return true;
}

// The vehicle's own frame, which runs its brain.
void vehicle_frame(entity_base* e, float dt) {
  if (e != nullptr && e->is_vehicle() && !e->is_vehicle_placeholder()) vehicle_frame_advance(static_cast<vehicle*>(e), dt);
}

entity_base* create_light_entity(uint32_t template_hash) {
  if (g_world == nullptr) return nullptr;
  return world_create_entity_by_name(&g_world->entity_list, template_hash, 0);
}

void destroy_entity(entity_base* e) {
  if (g_world != nullptr && e != nullptr) world_destroy_entity(&g_world->entity_list, e);
}

// A placed entity is filed at once in the regions its bounds overlap (at
// most 15), so traffic's next question finds it where it now is. Entities
// whose owner sets their regions keep them; without a region table the
// moved-entity pass files it later.
void update_entity_regions(entity_base* e) {
  if (e == nullptr || !e->is_entity()) return;
  auto* placed = static_cast<entity*>(e);
  if ((placed->flags & entity_base::flag_manual_regions) != 0) return;
  if (!entity_update_regions(placed)) placed->request_region_update();
}

bool in_mission() { return g_mission_manager != nullptr && g_mission_manager->is_in_mission(); }

// Scripts and seated occupants claim a vehicle.
bool vehicle_claimed(entity_base* v) { return v != nullptr && v->is_vehicle() && static_cast<vehicle*>(v)->claim_count > 0; }

float vehicle_length(entity_base* v) {
  const float z = v != nullptr && v->is_vehicle() ? static_cast<vehicle*>(v)->box_size.z : 0.0f;
  return z > 0.0f ? z : 5.0f;
}

// How far the middle of the vehicle's collision box lies ahead of its origin
// (behind it when negative); 0 without a box.
float vehicle_centre_offset(entity_base* v) {
  if (v == nullptr || !v->is_vehicle()) return 0.0f;
  const collision_geometry* g = v->get_colgeom();
  if (g == nullptr || g->get_geometry_kind() != colgeom_kind_mesh) return 0.0f;
  const collision_mesh_block* box = static_cast<const cg_mesh*>(g)->mesh;
  return box != nullptr ? (box->box_max[2] + box->box_min[2]) * 0.5f : 0.0f;
}

// The clock of the game is the mission manager's; traffic drives by day
// without one.
bool is_daytime() { return g_mission_manager == nullptr || g_mission_manager->is_daytime(); }
float game_seconds() { return g_mission_manager != nullptr ? g_mission_manager->get_game_time() : 12.0f * 3600.0f; }

// The vehicle's collision box (its mesh geometry's bounds, in its own frame)
// against a world sphere.
bool vehicle_box_touches(entity_base* v, const vector3d& point, float radius) {
  if (v == nullptr || v->world_po == nullptr) return false;
  const collision_geometry* g = v->get_colgeom();
  if (g == nullptr || g->get_geometry_kind() != colgeom_kind_mesh) return false;
  const collision_mesh_block* box = static_cast<const cg_mesh*>(g)->mesh;
  if (box == nullptr) return false;
  const matrix4x4& po = *v->world_po;
  const vector3d d(point.x - po.m[3][0], point.y - po.m[3][1], point.z - po.m[3][2]);
  vector3d local;
  local.x = d.x * po.m[0][0] + d.y * po.m[0][1] + d.z * po.m[0][2];
  local.y = d.x * po.m[1][0] + d.y * po.m[1][1] + d.z * po.m[1][2];
  local.z = d.x * po.m[2][0] + d.y * po.m[2][1] + d.z * po.m[2][2];
  const vector3d half((box->box_max[0] - box->box_min[0]) * 0.5f, (box->box_max[1] - box->box_min[1]) * 0.5f,
                      (box->box_max[2] - box->box_min[2]) * 0.5f);
  const vector3d centre((box->box_max[0] + box->box_min[0]) * 0.5f, (box->box_max[1] + box->box_min[1]) * 0.5f,
                        (box->box_max[2] + box->box_min[2]) * 0.5f);
  const vector3d c(local.x - centre.x, local.y - centre.y, local.z - centre.z);
  return local_box_sphere_overlap(half, c, radius * radius);
}

// A light vehicle running the hero down: the hero's damage interface takes
// it as a vehicle crash from the light entity.
void damage_hero(entity_base* hero, entity_base* attacker, int32_t amount, const vector3d& push) {
  damage_interface* d = hero != nullptr ? damage_interface_of(hero) : nullptr;
  if (d == nullptr) return;
  vector3d at;
  hero->get_abs_position(at);
  const float length = push.length();
  const vector3d direction =
      length > 0.0f ? vector3d(push.x / length, push.y / length, push.z / length) : vector3d(0.0f, 0.0f, 0.0f);
  constexpr int32_t crash_reaction_kind = 8;
  constexpr int32_t crash_damage_kind = 2;
  d->apply_damage(attacker, attacker, amount, crash_reaction_kind, crash_damage_kind, nullptr, nullptr, at, direction,
                  0, string_hash(), push, damage_zone_none, 0, nullptr, 0);
}

bool hit_points(entity_base* e, float* out) {
  const damage_interface* d = e != nullptr ? damage_interface_of(e) : nullptr;
  if (d == nullptr) return false;
  *out = static_cast<float>(d->hit_points.current);
  return true;
}

uint32_t occupant_count(entity_base* v) {
  const occupant_interface* o = v != nullptr ? occupant_interface_of(v) : nullptr;
  return o != nullptr && o->occupant_count > 0 ? static_cast<uint32_t>(o->occupant_count) : 0u;
}

int32_t vehicle_state(entity_base* v) {
  return v != nullptr && v->is_vehicle() && !v->is_vehicle_placeholder() &&
                 vehicle_get_condition(static_cast<vehicle*>(v)) == vehicle_condition_critical
             ? 1
             : 0;
}

// The slim actor module of a driver is its basic module; slot 23 holds what
// it drives toward.
bool driver_has_target(entity_base* driver) {
  constexpr uint32_t basic_module_kind = 36;
  constexpr int32_t driver_target_slot = 23;
  ai_core* core = ai_core_of(driver);
  ai_root_inode* root = core != nullptr ? as_root_inode(core->get_inode(basic_module_kind)) : nullptr;
  return root != nullptr && root->get_target_type(driver_target_slot) != 0;
}

// The world's nine loaded-region slots, as the sidewalk code reads them.
uint32_t loaded_regions(uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  for (uint32_t slot = 0; slot < sidewalk_loaded_region_slots && n < capacity; ++slot) {
    const uint32_t r = loaded_region(slot);
    if (r != sidewalk_no_region) out[n++] = r;
  }
  return n;
}

// What the car module asks of a vehicle: a critical vehicle is given up by
// everyone, and its condition is the vehicle frame's.
bool vehicle_available_to(vehicle* v, bool force, uint32_t, uint32_t seat) {
  return vehicle_get_condition(v) != vehicle_condition_critical && v->can_be_taken(force, seat);
}
uint32_t vehicle_condition(vehicle* v) { return vehicle_get_condition(v); }

// Moves a full vehicle with its body; anything else by its transform.
void set_vehicle_po(entity_base* v, const matrix4x4& po) {
  if (v == nullptr) return;
  if (v->is_vehicle() && !v->is_vehicle_placeholder())
    vehicle_teleport(static_cast<vehicle*>(v), po);
  else
    v->set_abs_po(po);
}

}  // namespace

void road_world_answers(ai_world_services& regions) {
  regions.region_count = count;
  regions.region_contains = contains;
  regions.region_connection_count = connection_count;
  regions.region_connected = connected;
  regions.region_bounds = bounds;
  regions.loaded_region = loaded_region;
  regions.world_ready = world_ready;
  regions.region_has_lights = region_has_lights;
  regions.region_lights_set = region_lights_set;
  regions.camera_transform = game_camera_transform;
  regions.spectacle_point_contains = spectacle_point_contains;
  regions.game_seconds = game_seconds;
  regions.is_daytime = is_daytime;
  regions.in_mission = in_mission;
  regions.create_light_entity = create_light_entity;
  regions.update_entity_regions = update_entity_regions;
  regions.destroy_entity = destroy_entity;
  regions.loaded_regions = loaded_regions;
}

void road_vehicle_answers(ai_world_services& vehicles) {
  vehicles.create_entity = create_vehicle_entity;
  vehicles.set_model = set_vehicle_model;
  vehicles.length = vehicle_length;
  vehicles.centre_offset = vehicle_centre_offset;
  vehicles.set_po = set_vehicle_po;
  vehicles.available_to = vehicle_available_to;
  vehicles.condition = vehicle_condition;
  vehicles.state_word = vehicle_condition;
  vehicles.set_windows_visible = vehicle_set_windows_visible;
  vehicles.vehicle_frame = vehicle_frame;
  vehicles.vehicle_position = vehicle_position;
  vehicles.script_holds = vehicle_claimed;
  vehicles.vehicle_box_touches = vehicle_box_touches;
  vehicles.damage_hero = damage_hero;
  vehicles.hit_points = hit_points;
  vehicles.occupant_count = occupant_count;
  vehicles.vehicle_state = vehicle_state;
  vehicles.driver_has_target = driver_has_target;
}

int road_network_report_line(char* out, size_t size) {
  const traffic_lane_build_tally& t = traffic_lane_build_tally_get();
  const vehicle_model_depot_tally d = vehicle_model_depot_tally_get();
  const int n = snprintf(out, size,
                         "road network built %u times: %u segments, %u nodes, %u lanes, %u lane successors; "
                         "vehicle depot: %u models, %u groups",
                         t.builds, t.segments, t.nodes, t.lanes, t.successors, d.models, d.groups);
  return n < 0 ? 0 : n;
}

int traffic_report_line(char* out, size_t size) {
  const traffic_pool_tally& t = traffic_pool_tally_get();
  const traffic_spawn_tally& s = traffic_spawn_tally_get();
  const int n = snprintf(out, size, "traffic pool ran %u frames: %u records set up, at most %u at once, %u moving at the end, %u lane changes, "
                         "%.0f m driven (%.0f m in the last minute); spawned %u in the ring, %u promoted, %u demoted, %u trimmed, "
                         "%u light entities pooled; %u engine sounds played, full vehicles drove %.0f m and started %u of them; "
                         "%u vehicle models applied",
                         t.frames, t.spawned, t.most_in_use, t.moving, t.lane_changes, t.distance,
                         t.last_minute_distance, s.spawned, s.promoted,
                         s.demoted, s.trimmed, s.light_entities_most, vehicle_sound_loops_started(),
                         vehicle_frame_distance_driven(), vehicle_frame_engine_sounds_started(),
                         vehicle_models_applied());
  return n < 0 ? 0 : n;
}
