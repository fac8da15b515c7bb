#pragma once
// The traffic lanes derived from the road network at the start of a
// session: the lane table, each region's lane list, the lane successor
// table, and the links between lanes that vehicles follow. Lanes are named
// everywhere by their index in the lane table; indices are stable for the
// whole session.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ai/traffic/road/road_network.h"
#include "core/base/service_table.h"
#include "core/math/vector3d.h"

inline constexpr uint32_t traffic_lane_capacity = 10000;
inline constexpr uint32_t traffic_successor_capacity = 12000;
inline constexpr uint32_t traffic_region_index_capacity = 10000;
inline constexpr uint32_t lane_link_list_capacity = 64;

struct traffic_lane {
  traffic_lane();

  road_segment* segment;
  uint8_t direction;        // 4
  uint8_t index;            // 5: 0 is the innermost of its direction
  int16_t vehicle_count;    // 6: changed under the traffic lock
  vector3d start;           // 8
  vector3d end;             // 20
  vector3d unit_direction;  // 32: zero when start equals end
  uint16_t successor_count; // 44
  uint16_t first_successor; // 46: byte offset in the successor table
  uint16_t spectacle_weight;  // 48: non-zero keeps traffic off the lane
  uint8_t capacity;         // 50: vehicles that fit (length / 11, rounded)
  uint8_t cached_flags;     // 51: bit 0 both sides open on a multi-lane road, bit 1 not
};
static_assert(sizeof(traffic_lane) == 52);
static_assert(offsetof(traffic_lane, vehicle_count) == 6);
static_assert(offsetof(traffic_lane, start) == 8);
static_assert(offsetof(traffic_lane, end) == 20);
static_assert(offsetof(traffic_lane, unit_direction) == 32);
static_assert(offsetof(traffic_lane, successor_count) == 44);
static_assert(offsetof(traffic_lane, first_successor) == 46);
static_assert(offsetof(traffic_lane, spectacle_weight) == 48);
static_assert(offsetof(traffic_lane, capacity) == 50);
static_assert(offsetof(traffic_lane, cached_flags) == 51);

// A region's lanes: those whose start or end lies inside it.
struct region_lane_list {
  uint32_t count;
  const uint32_t* first;
};

// ---- the tables ----
extern traffic_lane* g_traffic_lanes;
extern uint32_t g_traffic_lane_count;
extern uint32_t* g_lane_successors;
extern uint32_t g_lane_successor_count;
extern bool g_traffic_lanes_ready;
// The lanes of the vehicle no-go zone (the road queries fill it).
extern std::vector<uint32_t> g_vehicle_nogo_lanes;

// Builds the tables from the current road network (nothing without one):
// the node states, the lanes with their region lists and successors, then
// the ready flag.
void build_traffic_lanes();
// Frees the tables, empties the segments' lane lists and clears the ready
// flag.
void release_traffic_lanes();

// What the last build made (kept after the release, for the run's summary).
struct traffic_lane_build_tally {
  uint32_t builds;
  uint32_t segments;
  uint32_t nodes;
  uint32_t lanes;
  uint32_t successors;
};
const traffic_lane_build_tally& traffic_lane_build_tally_get();

// The region's lane list (count 0 for a region the build did not see).
region_lane_list traffic_region_lanes(uint32_t region);
// The lane, or null for an index outside the table.
traffic_lane* traffic_lane_at(int32_t lane);

// ---- the geometry of a segment's lanes ----
int32_t road_segment_lane_count(const road_segment* s, uint32_t direction);
void compute_lane_endpoints(const road_segment* s, uint32_t segment_index, uint32_t direction, uint32_t lane,
                            vector3d& start, vector3d& end);
bool road_segment_end_boundary(uint32_t segment_index, const road_segment* s, const road_profile* p, uint32_t end,
                               vector3d& normal, vector3d& point);
uint16_t road_segment_corner_node(const road_segment* s, uint32_t end, uint32_t side);
// The walking line of the crossing at one end of a segment, from node n0 to
// node n1 (the sidewalk code's crossing leg).
bool road_crossing_line(const road_segment* s, uint32_t n0, uint32_t n1, vector3d& start, vector3d& end);
void build_lane_successors(const road_segment* s, uint32_t& cursor, uint32_t& count, uint32_t capacity);

// ---- links ----
// far_end 1: the intersection the lane drives toward; 0: the one it leaves.
// Null when the lane's side is closed or the index is bad.
road_intersection* lane_end_intersection(int32_t lane, int32_t far_end);
bool road_intersection_is_pass_through(const road_intersection* x);

// A list of at most 64 lanes; further ones are dropped.
struct lane_link_list {
  uint32_t lanes[lane_link_list_capacity];
  uint32_t count;
  bool contains(uint32_t lane) const;
  // False (and nothing added) when full.
  bool append(uint32_t lane);
};

void lane_links(int32_t lane, int32_t end, lane_link_list& out, bool allow_single, bool allow_restricted, bool whole);
void lane_links_by_segment(int32_t lane, int32_t end, lane_link_list& out, bool allow_single, bool allow_restricted,
                           bool whole);
void lane_neighbours(int32_t lane, int32_t end, lane_link_list& out, bool allow_single, bool allow_restricted,
                     bool by_segment, bool whole, bool skip_nogo);

// The set lane_links_by_segment gathers through: 64 value slots, a free
// bitmap and 17 buckets; read out in the order the lanes were first found.
class lane_set64 {
 public:
  lane_set64();
  // False when the lane is there already or the set is full.
  bool insert(uint32_t lane);
  uint32_t size() const { return used_; }
  uint32_t at(uint32_t slot) const { return values_[slot]; }

 private:
  uint32_t values_[64];
  int8_t next_[64];
  int8_t buckets_[17];
  uint64_t free_;
  uint32_t used_;
};

// ---- spectacle weights ----
// A spectacle's weight on the lanes near it: visit adds the weight (a
// negative weight takes it away again) once per search stamp to each lane
// of the region whose start-end segment touches the sphere. The weight stays
// within 0..65535 (a step below 0 is reported).
struct spectacle_visitor {
  vector3d centre;
  float radius;
  int32_t weight;
  uint32_t stamp;
  void visit(uint32_t region);
};
// Up to 128 spheres of spectacles that appeared or went away this frame.
struct spectacle_sphere {
  vector3d centre;
  float radius;
};
inline constexpr uint32_t spectacle_sphere_list_capacity = 128;
struct spectacle_sphere_list {
  spectacle_sphere spheres[spectacle_sphere_list_capacity];
  uint32_t count;
};
// Adds weight 1 for each added sphere, then takes 1 away for each removed
// one, on the lanes of every region whose box the sphere touches; each
// sphere is one search (its own stamp) under the region search lock. A count
// above the capacity is taken as the capacity.
void spectacle_weights_update(const spectacle_sphere_list& added, const spectacle_sphere_list& removed);
// Raises the region search stamp (under the region search lock) for a new
// visit.
uint32_t road_region_search_begin();
// Marks the region visited by the search of the stamp: false when it was
// already (or is not a region the build saw).
bool road_region_mark(uint32_t region, uint32_t stamp);
uint32_t road_region_stamp(uint32_t region);
