#pragma once
// The region map: a proximity map (kind 1) over x and z whose cells are
// static region lists (node kind 12: a count and the u16 indices of the regions whose
// bounds overlap the cell), with the region bounds table the lists test
// against, the builder that carves both from one block, the visited-region
// scratchpads and the two region visitors with the point lookups built on
// them.
//
// The collision code sits below the world: a region is an opaque pointer
// here, and what the visitors must know of one (its flags, whether its pack
// is loaded, its bounding box leaf, its connections) comes through
// region_records, which the region table installs; so does what the
// renderer's world passes, its moved-entity region refresh and its far trees
// read of the world's regions.

#include <cstddef>
#include <cstdint>

#include "core/base/service_table.h"
#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "physics/collision/entities/proximity/proximity_map_node.h"
#include "physics/collision/static_world/ground_polygon.h"

// ---- visitors ----

// Visit results.
inline constexpr uint32_t visit_go_on = 0;
inline constexpr uint32_t visit_stop_list = 1;
inline constexpr uint32_t visit_found = 2;
inline constexpr uint32_t visit_stop = 3;

struct region_list_visitor;

struct subdivision_visitor {
  virtual ~subdivision_visitor() = default;
  virtual uint32_t visit(void* item) = 0;
  // Region lists hand regions only to region visitors (the others pass
  // through them untouched).
  virtual region_list_visitor* as_region_visitor() { return nullptr; }
};

// Region visitors carry the visited-region set of their lookup.
struct region_list_visitor : subdivision_visitor {
  region_list_visitor* as_region_visitor() override { return this; }
  uint8_t* scratchpad = nullptr;
};

// A zeroed visited-region set (196 bytes: bit i for region index i) from the
// "region_scratchpad" pool, and its return (the pointer is cleared).
void region_visitor_stack_acquire(region_list_visitor* visitor);
void region_visitor_stack_release(region_list_visitor* visitor);
inline constexpr uint32_t region_scratchpad_bytes = 196;
inline constexpr uint32_t region_scratchpad_regions = region_scratchpad_bytes * 8;
// Sets in use (tests: every lookup gives its set back).
uint32_t region_scratchpads_in_use();

// ---- what the visitors read of a region ----

struct region;
struct region_connection_groups;
struct subdivision_tree_header;
struct region_record_services {
  uint32_t (*flags)(const void* region);
  bool (*loaded)(const void* region);  // active (flag 0x8) and its pack slot loaded
  const void* (*bounding_leaf)(const void* region);  // a box leaf, or null
  // The region numbers of its connected districts (null and 0 for none).
  const uint16_t* (*connections)(const void* region, uint32_t* count);
  // The connection records of its pathfinding data, null without any.
  const region_connection_groups* (*connection_groups)(const void* region);
  // The name hash its pathfinding node goes by.
  uint32_t (*pathfinding_name)(const void* region);
  // Its loaded static_colgeom_root, or null (no static geometry, not loaded).
  const void* (*static_root)(const void* region);
  // The world's proximity map of region lists, which the hero-region list
  // (region_graph.h) and the world render passes read; null without a world.
  const void* (*region_map)();

  // What the renderer reads of a region (the defaults answer as a world
  // without regions: nothing is loaded, nothing has data, every walk finds
  // nothing, a sphere finds no region table; null answers, a stamp or a
  // lock, are tested by their users).
  bool (*is_loaded)(const region* r);
  float (*ground_height)(const region* r);
  // The 32-bit visibility stamp the region pass writes.
  uint32_t* (*visibility_stamp)(region* r);
  // The region's bounds leaf (a box leaf node), or null.
  const void* (*bounds_leaf)(const region* r);
  // The quantised tree of the region's static leaves, or null.
  const subdivision_tree_header* (*static_leaf_tree)(const region* r);
  // The region's render data (its lego map root node), or null.
  const void* (*render_data)(const region* r);
  // The region's static meshes (entries may be null).
  uint32_t (*mesh_count)(const region* r);
  void* (*mesh)(const region* r, uint32_t index);
  // The region's lighting word (0: none) and its light grid (null: none);
  // where a district keeps either is not known, so the game answers none.
  uint32_t (*lighting_word)(const region* r);
  const void* (*light_grid)(const region* r);
  uint32_t (*connection_count)(const region* r);
  region* (*connected_region)(const region* r, uint32_t index);
  // The region's entity lock.
  recursive_lock* (*entity_lock)(region* r);
  // Calls visit(entity) for the region's entities under the ground polygon.
  void (*visit_entities_in_polygon)(region* r, const ground_polygon& polygon, subdivision_visitor& visitor);
  // The district holding the point (the region lock taken inside), or null.
  region* (*district_for_point)(const vector3d& point);
  // The innermost district holding the point (locked districts left out), or
  // null.
  region* (*innermost_district_for_point)(const vector3d& point);
  // The region's environment box set (an environment_box_set), or null.
  void* (*environment_boxes)(const region* r);
  // Writes at most `max` regions the sphere touches into `out`; returns how
  // many. A negative answer means "no region table": a moved entity's regions
  // stay as they are. Run on job threads.
  int32_t (*regions_for_sphere)(const vector3d& centre, float radius, region** out, uint32_t max);
  // The region of the world's table at the index, or null.
  region* (*region_at_index)(uint32_t index);
  // The number of regions in the world's table.
  uint32_t (*region_count)();
  // A region's centre (false without a region).
  bool (*region_centre)(const region* r, vector3d* out);
};
extern service_table<region_record_services> region_records;

// Taken by every point lookup for its whole visit (recursive).
extern recursive_lock region_lock;
// Lookups made (counted under region_lock).
extern uint32_t region_lookup_count;

// ---- the bounds table and the list nodes ----

struct region_bounds_record {
  void* region;  // the builder's prepare step replaces it with the index
  vector3d min;
  vector3d max;
};
static_assert(sizeof(void*) != 4 || sizeof(region_bounds_record) == 28);

// The table of the last region map built (indexed by region index), or null,
// and its record count.
extern region_bounds_record* region_bounds_table;
extern uint32_t region_bounds_count;
// The region of an index in that table, or null.
void* region_bounds_region(uint32_t index);

// The block a region map is carved from: {capacity, carving alignment,
// base, cursor}.
struct region_list_block {
  uint32_t capacity;
  uint32_t alignment;
  uint8_t* base;
  uint8_t* cursor;
};
// The next `size` bytes (rounded up to the alignment), zeroed; null when the
// block has no room left.
void* region_list_block_carve(region_list_block* block, uint32_t size);

class subdivision_node_builder {
 public:
  virtual ~subdivision_node_builder() = default;
  virtual void* build(region_bounds_record* records, uint32_t count) = 0;
  virtual uint32_t prepare(region_bounds_record* records, uint32_t count) { return 0; }
};

class static_region_list_builder : public subdivision_node_builder {
 public:
  explicit static_region_list_builder(region_list_block* area) : area_(area) {}
  // One region list node (kind 12) of the records' indices; null when the
  // block is full. A list holds at most 255 regions.
  void* build(region_bounds_record* records, uint32_t count) override;
  // The bounds table: one record per input record, in order, each with the
  // region and its bounds; the input's first words become the indices.
  // The number of records made (fewer when the block is full).
  uint32_t prepare(region_bounds_record* records, uint32_t count) override;
  region_bounds_record* table() const { return table_; }

 private:
  region_list_block* area_;
  region_bounds_record* table_ = nullptr;
};

inline constexpr uint8_t region_list_kind = 12;
inline constexpr uint32_t region_list_max_count = 255;

// Visits the regions of a list node that are not yet in the visitor's set:
// mode 0 those whose bounds grown by radius hold the centre, 1 those whose
// bounds hold the point (faces included), 2 all. A visit answering 3 stops
// the list, which then answers 2; otherwise 0. Nothing without a set.
uint32_t static_region_list_visit(const uint8_t* node, uint32_t mode, const vector3d& centre, float radius,
                                  region_list_visitor* visitor, const region_bounds_record* bounds);
// Modes 0 and 2 swap the byte order of the indices.
void static_region_list_fix_up(uint8_t* node, int32_t mode);

// ---- the region map ----

struct region_grid_axis {
  float min;
  float max;
  float extent;
  float cell_size;       // extent / n
  float inverse_extent;  // 0 for an empty extent
  float limit;           // extent - half a cell: the largest offset a cell index is taken from
};

// The world's region map: a proximity map (kind 1) whose cells are static
// region lists, and the bounds table its lists test against. Walks reach the
// lists through the map node like any other; the lists read the process-wide
// bounds table (region_bounds_table), which the last build set.
struct region_grid {
  proximity_map node;
  const region_bounds_record* bounds;
  uint32_t region_count;
};
static_assert(offsetof(region_grid, node) == 0);

// The builder's own rule for n: the largest power of two not above the
// truncated square root of the count, from 4 to 16.
uint32_t region_grid_size_for(uint32_t item_count);
// Carves the map node, its cell table, the bounds table and a list node for
// each cell that some item's x-z bounds overlap (N a power of two up to 32). Items carry each
// region's bounds; their first words become region indices. Null (reported)
// when the block cannot hold the grid; a full block later on leaves the
// remaining cells empty, reported.
region_grid* region_grid_build(region_list_block* block, region_bounds_record* items, uint32_t count, uint32_t n);
// The cell index of a coordinate on one axis of a grid (the region map's or
// a proximity map's): the offset from min clamped to [0.0001, limit], scaled
// by n / extent and truncated, kept in 0 .. n - 1.
uint32_t grid_cell_index(float min, float limit, float inverse_extent, uint32_t n, float coordinate);
uint32_t region_grid_cell(const region_grid_axis& axis, uint32_t n, float coordinate);
// The regions of the point's cell whose bounds hold the point; the visit
// result of that cell's list (0 for an empty cell or no grid).
uint32_t region_grid_visit_point(const region_grid* grid, const vector3d& point, region_list_visitor* visitor);

// ---- the two region visitors ----

// Records each region handed to it (no test of its own), up to 10; stops
// after the first unless collect_all. An eleventh region is left out and
// reported once per lookup.
class simple_region_visitor : public region_list_visitor {
 public:
  static constexpr int32_t capacity = 10;
  simple_region_visitor(const vector3d& at, bool collect) : point(at), collect_all(collect ? 1 : 0) {}
  uint32_t visit(void* region) override;

  vector3d point;
  int32_t count = 0;
  void* regions[capacity] = {};
  int32_t collect_all;
  bool overflow_reported = false;
};

inline constexpr uint32_t region_visit_loaded_only = 0x1;
inline constexpr uint32_t region_visit_collect_all = 0x2;
inline constexpr uint32_t region_visit_no_box_test = 0x4;

// Up to 20 regions; by mode: only loaded ones, all or the first, with or
// without the exact test of the region's box against the point.
class region_visitor : public region_list_visitor {
 public:
  static constexpr int32_t capacity = 20;
  region_visitor(const vector3d& at, uint32_t mode_flags) : point(at), mode(mode_flags) {}
  uint32_t visit(void* region) override;

  int32_t count = 0;
  void* regions[capacity] = {};
  vector3d point;
  uint32_t mode;
};

// A point lookup: under the region lock, counted, the visitor with a
// scratchpad of its own over the map's cell at the point (nothing without a
// map or when no scratchpad can be had).
void region_map_visit_point(const region_grid* map, const vector3d& point, region_list_visitor& visitor);

// The region at the point that the game prefers: with several, the first
// listed without flag 0x80, else the first; null when none.
void* find_preferred_region_at_point(const region_grid* map, const vector3d& point);

struct region_array {
  void* const* regions;
  int32_t count;
};
// The region one of whose box corners lies nearest the point (the first on
// ties); null when no region has a box.
void* region_list_nearest_by_corner(const region_array& regions, float x, float y, float z);
