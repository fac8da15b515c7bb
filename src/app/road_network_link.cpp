/*
 * Answers the traffic code's questions about regions, camera, clock, vehicles and hero through
 * small functions installed in two service tables, road_regions and traffic_pool_hooks. The
 * functions look up the game, the world and the region table afresh on each call, so they can be
 * installed before a world exists and give empty answers until then. The two report functions only
 * format tallies that the traffic code keeps.
 */
#include "app/road_network_link.h"

#include <cstdio>

#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "app/game.h"
#include "app/world.h"
#include "hero/cameras/camera.h"
#include "physics/collision/region_graph.h"
#include "world/streaming/region.h"

namespace {

// Null stands for both a missing region table and an index past its end, so the functions below
// need only the one test.
region* region_at(uint32_t i) {
  region_table* t = world_region_table();
  if (t == nullptr || i >= t->regions.size()) return nullptr;
  return t->regions[i];
}

uint32_t count() {
  region_table* t = world_region_table();
  return t != nullptr ? static_cast<uint32_t>(t->regions.size()) : 0;
}

bool contains(uint32_t i, const vector3d& p) {
  region* r = region_at(i);
  return r != nullptr && region_contains_point(r, p);
}

uint32_t connection_count(uint32_t i) {
  region* r = region_at(i);
  return r != nullptr ? static_cast<uint32_t>(r->connections.size()) : 0;
}

uint32_t connected(uint32_t i, uint32_t c) {
  region* r = region_at(i);
  // 0xffffffff means no such connection; passed back in as a region index it finds nothing, since
  // region_at refuses indices past the table.
  return r != nullptr && c < r->connections.size() ? r->connections[c] : 0xffffffffu;
}

bool bounds(uint32_t i, vector3d* min, vector3d* max) {
  region* r = region_at(i);
  // On false, min and max are left untouched, so the caller must not read them.
  if (r == nullptr) return false;
  region_bounds_index b;
  region_bounds_and_index(b, r);
  *min = b.min;
  *max = b.max;
  return true;
}

bool camera_transform(matrix4x4* out) {
  const camera* c = g_game != nullptr ? g_game->get_current_camera() : nullptr;
  if (c == nullptr || c->world_po == nullptr) return false;
  *out = *c->world_po;
  return true;
}

// Without a world, time runs at the normal rate of 1 rather than standing still at 0.
float time_scale() { return g_world != nullptr ? g_world->clock.global_time_scale() : 1.0f; }

bool vehicle_position(entity_base* v, vector3d* out) {
  if (v == nullptr) return false;
  v->get_abs_position(*out);
  return true;
}

}  // namespace

void install_road_region_services() {
  // The list is positional: the functions must stand in the order of the struct's members.
  road_regions.install({count, contains, connection_count, connected, bounds});
  traffic_pool_services traffic{};
  traffic.camera_transform = camera_transform;
  traffic.time_scale = time_scale;
  traffic.vehicle_position = vehicle_position;
  traffic.hero = []() -> entity_base* { return g_world != nullptr ? g_world->hero : nullptr; };
  traffic_pool_hooks.install(traffic);
}

void remove_road_region_services() {
  road_regions.reset();
  traffic_pool_hooks.reset();
}

int road_network_report_line(char* out, size_t size) {
  const traffic_lane_build_tally& t = traffic_lane_build_tally_get();
  const int n = snprintf(out, size, "road network built %u times: %u segments, %u nodes, %u lanes, %u lane successors",
                         t.builds, t.segments, t.nodes, t.lanes, t.successors);
  // A negative result is snprintf's error, given to the caller as a length of 0.
  return n < 0 ? 0 : n;
}

int traffic_report_line(char* out, size_t size) {
  const traffic_pool_tally& t = traffic_pool_tally_get();
  const int n = snprintf(out, size, "traffic pool ran %u frames: %u records set up, at most %u at once, %u moving at the end, %u lane changes, "
                         "%.0f m driven",
                         t.frames, t.spawned, t.most_in_use, t.moving, t.lane_changes, t.distance);
  return n < 0 ? 0 : n;
}
