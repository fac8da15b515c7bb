#include "app/city_links/road_network_link.h"

#include <cstdio>

#include "ai/civilian/sidewalk/sidewalk_link.h"
#include "ai/civilian/attractions/attraction_points.h"
#include "ai/traffic/depot/vehicle_model_depot.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/road/road_queries.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "ai/traffic/road/traffic_signals.h"
#include "ai/traffic/spawn/traffic_spawn.h"
#include "ai/traffic/spawn/vehicle_placement.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity.h"
#include "world/missions/mission_manager.h"
#include "app/game/game.h"
#include "app/world_frame/world.h"
#include "entity/handles/entity_id.h"
#include "entity/kinds/vehicle.h"
#include "hero/cameras/camera.h"
#include "interfaces/vehicle/vehicle_damage.h"
#include "physics/collision/static_world/region_graph.h"
#include "world/streaming/regions/region.h"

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

const matrix4x4* camera_transform() {
  const camera* view = g_game != nullptr ? g_game->get_current_camera() : nullptr;
  return view != nullptr ? view->world_po : nullptr;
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

float world_seconds() { return g_world != nullptr ? g_world->clock.game_time : 0.0f; }

bool region_has_lights(uint32_t i) {
  region* r = region_at(i);
  return r != nullptr && r->traffic_light_info != nullptr;
}

void region_lights_set(uint32_t i, uint32_t ways, uint32_t approach, int32_t main, int32_t crossing) {
  // TODO(world): the region's traffic-light records (the type 13 data, bound
  // with its district) go to traffic_light_set_variant with these keys and
  // lights once that data's class is built; until then no light model
  // exists to switch.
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

void set_vehicle_model(entity_base* vehicle, uint32_t model_name) {
  // TODO(entity): the vehicle takes its model from the depot (its light
  // flags, tint and physics set-up) once vehicle entities are built.
  (void)vehicle;
  (void)model_name;
}

float time_scale() { return g_world != nullptr ? g_world->clock.global_time_scale() : 1.0f; }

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

// TODO(world): the world's own region placement of a moved entity; until
// then the entity asks for its region update.
void update_entity_regions(entity_base* e) {
  if (e != nullptr && e->is_entity()) static_cast<entity*>(e)->request_region_update();
}

bool in_mission() { return g_mission_manager != nullptr && g_mission_manager->is_in_mission(); }

// Scripts and seated occupants claim a vehicle.
bool vehicle_claimed(entity_base* v) { return v != nullptr && v->is_vehicle() && static_cast<vehicle*>(v)->claim_count > 0; }

float vehicle_length(entity_base* v) {
  const float z = v != nullptr && v->is_vehicle() ? static_cast<vehicle*>(v)->box_size.z : 0.0f;
  return z > 0.0f ? z : 5.0f;
}

}  // namespace

void install_road_region_services() {
  road_regions.install({count, contains, connection_count, connected, bounds});
  road_query_services q{};
  q.camera_transform = camera_transform;
  q.spectacle_point_contains = spectacle_point_contains;
  road_queries.install(q);
  sidewalk_regions.install({loaded_region});
  traffic_signal_hooks.install({world_ready, world_seconds, region_has_lights, region_lights_set});
  vehicle_depot_hooks.install({create_vehicle_entity, set_vehicle_model});
  traffic_pool_services traffic{};
  traffic.time_scale = time_scale;
  traffic.vehicle_position = vehicle_position;
  traffic.vehicle_frame = vehicle_frame;
  traffic.destroy_vehicle = destroy_entity;
  traffic.script_holds = vehicle_claimed;
  traffic_pool_hooks.install(traffic);
  traffic_spawn_services spawn{};
  spawn.create_entity = create_light_entity;
  spawn.destroy_entity = destroy_entity;
  spawn.update_entity_regions = update_entity_regions;
  spawn.in_mission = in_mission;
  traffic_spawn_hooks.install(spawn);
  vehicle_placement_services placement{};
  placement.length = vehicle_length;
  vehicle_placement_hooks.install(placement);
}

void remove_road_region_services() {
  road_regions.reset();
  road_queries.reset();
  sidewalk_regions.reset();
  traffic_signal_hooks.reset();
  vehicle_depot_hooks.reset();
  traffic_pool_hooks.reset();
  traffic_spawn_hooks.reset();
  vehicle_placement_hooks.reset();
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
                         "%.0f m driven; spawned %u in the ring, %u promoted, %u demoted, %u trimmed, %u light entities pooled",
                         t.frames, t.spawned, t.most_in_use, t.moving, t.lane_changes, t.distance, s.spawned, s.promoted,
                         s.demoted, s.trimmed, s.light_entities_most);
  return n < 0 ? 0 : n;
}
