#pragma once
// Queries over the graph of the city's districts: a district's connected
// districts, the neighbour step of the region search, the flag tests of the
// pathfinding connection records those steps make, and the list of the
// districts whose boxes hold the hero (up to 15), which binds the legos of
// the districts the hero stands in as locked.
//
// Districts are opaque here: what these read of one comes through
// region_records (region_lists.h), which the region table installs.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "physics/collision/static_world/region_lists.h"

class entity_base;

// The hero-region list reads the world's region map through region_records
// (region_map); the hero comes from the game state record.

// ---- pathfinding connection records ----

// A record starts with the connected node's name hash; byte 14 holds its
// flags (bit 0: flagged, bit 1: closed).
struct region_connection_record {
  uint32_t name_hash;
  uint8_t words[10];
  uint8_t flags;
  uint8_t pad;
};
static_assert(sizeof(region_connection_record) == 16);

struct region_connection_group {
  uint32_t count;
  const region_connection_record* const* records;
};

struct region_connection_groups {
  uint32_t count;
  const region_connection_group* const* groups;
};

// True when some record of the groups carries the node's name hash with flag
// bit 0 set (flagged) or with flag bit 1 clear (open). A null group list
// answers false.
bool region_connection_is_flagged(const region_connection_groups* groups, uint32_t node_name_hash);
bool region_connection_is_open(const region_connection_groups* groups, uint32_t node_name_hash);

// ---- connections ----

inline constexpr uint32_t region_flag_search_excluded = 0x1;
inline constexpr uint32_t region_flag_search_forced = 0x20000;

// The number of connections (0 without an array).
int32_t region_get_connection_count(const void* region);
// The region of connection i: the world's region by the connection's number;
// i must be below the count.
void* region_get_connected_region(const void* region, int32_t i);
// A district without pathfinding data has no usable connection; otherwise
// the connection to district i is usable when its records call it open and
// not flagged.
bool region_connection_usable(const void* region, int32_t i);
// The region search's neighbour step: from the cursor on, the next
// connection that is usable and leads to a district the search may enter
// (not excluded, or forced); the cursor moves past every connection looked
// at. Null at the end.
void* region_next_neighbor(const void* region, uint32_t* cursor);
// The box test of a district: its bounding leaf holds the point (faces
// count); false without one.
bool region_contains_point(const void* region, const vector3d& point);

// ---- the districts that hold the hero ----

inline constexpr int32_t nearby_hero_regions_capacity = 15;
inline constexpr float nearby_hero_regions_radius = 100.0f;

struct nearby_hero_regions {
  void* regions[nearby_hero_regions_capacity];
  int32_t count;
  recursive_lock lock;

  // Hands on every region of the map's cells near the hero; keeps those whose
  // box holds the hero's position. A full list ignores the rest.
  struct visitor_t : region_list_visitor {
    explicit visitor_t(const vector3d& at) : hero(at) {}
    uint32_t visit(void* region) override;
    vector3d hero;
  };
};

// Rebuilds the list from the hero's position: the region map's sphere walk
// with radius 100, each region's box tested against the position. An empty
// list without a hero or a map.
void nearby_hero_regions_rebuild();
// The same from a given position and map (tests, tools).
void nearby_hero_regions_rebuild_at(const vector3d& position, const void* region_map);
bool nearby_hero_regions_contains(const void* region);
int32_t nearby_hero_regions_count();
void* nearby_hero_regions_at(int32_t i);
void nearby_hero_regions_clear();
// The proximity statics at a session start: the hero list names districts of
// the session before, so it is emptied.
void collision_proximity_reset();

// Sets byte 1 of every sphere lego (kind 10) of the lego array to 255 when
// the district is one that holds the hero: its legos draw as locked.
void lego_leaves_mark_locked(void* legos, uint32_t small_count, const void* region);
