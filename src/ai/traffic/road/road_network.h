#pragma once
// The level's road network: the block map (a gb_map, resource type 12)
// named after the level, taken at the start of a session and kept
// process-wide, with the run-time state of its corner nodes (the corner
// curve round each block corner) and the checks its indices get before the
// lanes trust them.

#include <cstdint>

#include "core/math/vector3d.h"
#include "render/world_data/city_data.h"

inline constexpr uint32_t gb_map_resource_type = 12;

// What a corner curve is made from: the two segments, the point they share
// and the sense each is walked in (1 = from point b to point a).
struct road_position {
  uint16_t segment_a;
  uint16_t segment_b;
  uint16_t vertex;
  uint8_t direction_a;  // 6
  uint8_t direction_b;  // 7
  uint8_t plain8[4];
  uint8_t flags;        // 12: 4 at a vertex, 8 straight
  uint8_t plain13[3];
  road_node_state* curve;  // 16
};
static_assert(sizeof(road_position) == 20);
static_assert(offsetof(road_position, direction_b) == 7);
static_assert(offsetof(road_position, curve) == 16);

// The state of a road node: its corner curve. The position is the block's
// corner on the far edge of the two sidewalks; each segment's point is that
// corner moved across the segment's sidewalk to the kerb; the tangents run
// the kerb curve from the first point to the second; the corner point is
// the curve's middle. 84 bytes.
struct road_node_state {
  uint32_t stamp;              // the frame the state was last asked for
  vector3d position;           // 4
  vector3d segment_point[2];   // 16: first segment's, second segment's
  vector3d tangent[2];         // 40
  vector3d corner;             // 64
  float corner_w;              // 76: 0
  road_position* source;       // 80: owned, released with the state
};
static_assert(sizeof(road_node_state) == 84);
static_assert(offsetof(road_node_state, position) == 4);
static_assert(offsetof(road_node_state, segment_point) == 16);
static_assert(offsetof(road_node_state, tangent) == 40);
static_assert(offsetof(road_node_state, corner) == 64);
static_assert(offsetof(road_node_state, source) == 80);

// The current road network (null while none is loaded).
extern gb_map* g_road_network;
// Its size in bytes, as its pack holds it (0 while none is loaded).
extern uint32_t g_road_network_bytes;
// Ten permutations of 0..7 shuffled once per load.
extern uint8_t g_road_permutations[10][8];

// Looks up the level's block map and makes it current: checks its indices
// (one report for the faults found), marks each segment side that lacks a
// node at either end as open unless the side is closed, and shuffles the
// permutation table. Returns the map, or null when the level has none.
gb_map* load_road_network(const char* level_name);
// The same for a map already fixed up (the level's name for reports).
gb_map* road_network_use(gb_map* map, const char* level_name, uint32_t bytes);
// Frees every node state and every segment's sidewalk cache, then forgets
// the map (its pack owns its memory).
void unload_road_network();

// ---- checked access ----
// Each answers null for an index outside its table (65535 included), and
// for a record the load found unusable.
road_segment* road_network_segment(uint32_t index);
road_node* road_network_node(uint32_t index);
road_intersection* road_network_intersection(uint32_t index);
road_profile* road_network_profile(const road_segment* s);
// The segment's points; false for a segment the load found unusable.
bool road_segment_points(const road_segment* s, vector3d& a, vector3d& b);
// The intersection's point (false when its point index is bad).
bool road_intersection_point(const road_intersection* x, vector3d& p);

// ---- node states ----
// Builds (once) and returns the node's state, stamping it with the current
// frame. Null for a node outside the table.
road_node_state* road_node_get_state(uint32_t node_index);
// Builds the state of one node (replacing none): the corner curve of its
// two segments round the point they share.
road_node_state* build_road_node_state(uint32_t node_index);
// Builds every node's state; the lane build runs it on the main thread so
// that no job builds one.
void build_all_road_node_states();

// The corner curve of a road position over the current network (the state's
// source pointer stays the caller's to set).
void corner_curve_build(road_node_state& c, const road_position& r);
// The cubic Hermite point of the curve at t; a curve whose position is
// straight (flags 8) gives its first point for every t.
vector3d corner_curve_evaluate(const road_node_state& c, float t);

// Squared horizontal distance from (x, z) to the segment's axis, the
// parameter clamped to the segment; a segment of no length measures to its
// point a.
float road_segment_distance_sq(const road_segment* s, float x, float y, float z);
