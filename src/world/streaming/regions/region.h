#pragma once
// The city's districts. Each district is a `region`: a box in world space
// with a name, its neighbours, flags and, while its pack is loaded, the
// per-district data of that pack and the entities that stand in it. All
// regions of a level live in one `region_table`, built from the level's
// district graph (".dsg") and held by the world.
//
// Region records are placement-constructed in one static array of 800; the
// table cannot hold more.
//
// The table's construction, queries and the filing of entities and lights
// are in region_table.cpp and region.cpp; lock, force, purge and the flushes
// in district_control.cpp; the district streaming (the wanted-list walk, the
// slot events, binding and unbinding a pack's data, the unload step and the
// streaming suspension of entities) in district_streaming.cpp.

#include <cstdint>
#include <map>
#include <set>
#include <unordered_set>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "render/scene_nodes/building_lod_param.h"
#include "resources/packs/streaming/pack_stream_registry.h"
#include "world/streaming/regions/region_name_tree.h"

class entity;
class entity_base;
class resource_pack_slot;
class worldly_pack_slot;
struct time_budget;
struct district_graph;

// Region flags.
inline constexpr uint32_t region_flag_locked = 0x1;
inline constexpr uint32_t region_flag_loaded = 0x8;
inline constexpr uint32_t region_flag_info_4 = 0x10;          // district info flag 4, carried
inline constexpr uint32_t region_flag_lockable_inner = 0x80;  // innermost-district candidate
inline constexpr uint32_t region_flag_has_pathfinding = 0x400;
inline constexpr uint32_t region_flag_streamable = 0x2000;
inline constexpr uint32_t region_flag_info_0x10 = 0x4000;  // carried
inline constexpr uint32_t region_flag_info_8 = 0x8000;     // carried
inline constexpr uint32_t region_flag_forced = 0x20000;

inline constexpr uint32_t region_table_capacity = 800;
inline constexpr float region_unknown_position = 3.4028235e38f;  // FLT_MAX

// Box leaves are 88 bytes at most (the oriented float form).
inline constexpr uint32_t region_box_bytes = 88;

// The per-district data that a loaded district owns, taken from its pool
// (reset when taken) and returned at unload.
struct region_dynamic_data {
  uint32_t words[16];
};

struct region {
  explicit region(const mString& district_name);
  ~region();
  region(const region&) = delete;
  region& operator=(const region&) = delete;

  // ---- queries ----
  bool is_loaded() const;                   // flag 0x8 and the slot in state 4
  void* get_pathfinding_data() const;       // null unless loaded
  float get_ground_height() const;          // 0 without a box
  bool is_wanted_eligible() const;          // streamable, and unlocked or forced
  void set_pathfinding_data(void* data);    // also sets or clears flag 0x400

  // ---- entities and lights (under the region's lock) ----
  void add_entity(entity* e);
  void remove_entity(entity* e);
  void add_light_source(entity* light);
  void add_light_container(entity* container);

  // ---- district streaming ----
  void set_pack_loaded(bool loaded, worldly_pack_slot* slot);
  // True while work remains after the budget (null: no budget) ran out.
  bool unload_step(time_budget* budget);
  void create_dynamic_proximity();
  void bind_quad_paths();
  void create_road_points();

  // ---- fields, in declaration order ----
  void* proximity_map_link;          // the world's dynamic proximity map while the structure exists
  void* dynamic_proximity;           // created when the pack is read, destroyed at unload
  void* traffic_light_info;          // type 13 while loaded
  void* scratch_allocator;
  void* anchor_collection;           // type 90, stored by the anchor collection handler
  worldly_pack_slot* pack_slot;      // null while unloaded
  std::vector<void*> meshes;
  std::unordered_set<entity*> entities;
  std::vector<void*> light_resources;  // qn3_light resources (type 80)
  std::vector<entity*> light_sources;  // a removed light leaves a null slot
  std::vector<entity*> light_containers;  // qn3light_container entities; a removed one leaves a null slot
  uint32_t flags;
  uint32_t streaming_stamp;
  uint32_t query_stamp;
  uint32_t visibility_stamp;         // the region pass's stamp (render_world's region_visibility_stamp)
  alignas(16) uint8_t box[region_box_bytes];  // leaf box: kind 5 or kind 7
  std::vector<uint16_t> connections;
  mString name;
  int32_t index;
  void* static_collision;   // type 74
  void* lego_map;           // type 75
  region_dynamic_data* dynamic_data;
  vector3d reference_point;
  vector3d centre;
  float ground_height;
  uint32_t district_id;     // string_hash of the district info's name; 0 until then
  uint32_t district_info_word;
  void* audio_boxes;             // type 87
  void* environment_boxes;       // type 78
  void* cosmetic_environments;   // type 79
  void* pathfinding_data;        // scn_quad_path while loaded
  pack_stream_node* stream_item; // null for districts that do not stream
  uint32_t unload_state;         // 0 while loaded or idle, 2 once the unload step finished
  recursive_lock lock;           // entity set, light list and unloading
  void* prelight;                // type 49 "PRELIGHT"
  // Type 50 "QNBUILDINGLODPARAM" under the region's name, checked at load,
  // with its layer table made into the horizon map then; no record when the
  // region has none. Its facades pass it to their instances.
  building_lod_horizon building_lod;
  void* road_list;
  std::map<uint32_t, std::vector<void*>*> category_map;
  // string_hash of the strip (the street) the region lies on; 0 for none.
  // The neighbourhood sets' strip definitions match regions by it.
  // TODO(world): which district data names a region's strip is not known:
  // nothing sets it, so no strip definition matches a region.
  uint32_t strip_name_hash = 0;
};

// The fixed list a caller hands to visit_regions_at.
struct region_list15 {
  region* regions[15];
  int32_t count;
};

struct region_table {
  // Builds the regions from the level's district graph (level name + ".dsg",
  // resource type 6). A missing graph leaves the table empty, reported.
  explicit region_table(const char* level_name);
  // Builds the regions from a graph already read.
  explicit region_table(const district_graph& graph);
  ~region_table();
  region_table(const region_table&) = delete;
  region_table& operator=(const region_table&) = delete;

  void build_static_region_list();
  region* find_by_district_id(uint32_t district_id);
  // Clears `out` and appends every district whose bounds hold the point (at most 10).
  void collect_districts_at_point(const vector3d& point, std::vector<region*>& out);
  // Up to 15 districts whose box holds the point, appended to `out`.
  void visit_regions_at(const vector3d& point, region_list15& out);
  void invalidate_viewpoint();

  // ---- district info (at the start of play) ----
  // Applies the level's district info: ground heights, flags, district ids;
  // then invalidates the viewpoint and runs one frame update.
  // The entry layout is district_info_entry below.
  void apply_district_info(const struct district_info_entry* entries, uint32_t count);

  // ---- lock, force, purge, flush ----
  void lock_district(uint32_t district_id);
  void unlock_district(uint32_t district_id);
  void force_region(uint32_t name_hash);
  void purge_district(uint32_t district_id);
  bool flush_streaming();
  void flush_and_release_streaming();

  // ---- district streaming ----
  void start_streaming(void (*district_loaded_hook)());
  void compute_wanted_districts(std::vector<pack_stream_pair>& out);
  void measure_district_distances(const vector3d& hero_position, region* hero_district,
                                  const std::vector<region*>& extra, std::vector<pack_stream_pair>& out);
  void frame_update(float dt);
  // Takes out of the wanted pairs the districts waiting for a retry or given
  // up; before the hero is placed, such a district empties the list.
  void hold_back_failed_districts(bool hero_placed, std::vector<pack_stream_pair>& out);
  // After a request-list update that started no read: the district it asked
  // for could not be opened (no file, a part too large for its slot, ...),
  // which counts as a failed try.
  void note_request_that_did_not_start();

  // ---- fields ----
  std::vector<region*> regions;
  void* static_region_list = nullptr;  // root of the spatial index; null until built
  void* static_list_memory = nullptr;  // the 32,768-byte block the index is carved from
  int32_t region_count = 0;
  vector3d last_viewpoint{region_unknown_position, region_unknown_position, region_unknown_position};  // unknown
  pack_stream_registry stream_set;
  region_name_tree name_tree;  // string_hash of the node name -> index
  region* hero_district = nullptr;
  std::set<region*> forced_regions;
  // The district index: ids and regions side by side, built on first use;
  // the first 11 entries are a most-recently-used front.
  std::vector<uint32_t> index_ids;
  std::vector<region*> index_regions;
  bool index_built = false;
  recursive_lock index_lock{};
  // ---- districts whose pack failed to load (district_streaming.cpp) ----
  // Game seconds of district streaming: the frame updates' steps summed.
  float stream_clock = 0.0f;
  // By region index: the failed tries so far, when the next may start, and
  // whether the district has been given up for the session.
  struct load_retry {
    uint32_t failures = 0;
    float retry_at = 0.0f;
    bool waiting = false;  // until retry_at
    bool given_up = false;
  };
  std::map<int32_t, load_retry> load_retries;
  // The district each slot of the district partition is reading, from its
  // read's start to its end.
  std::map<const resource_pack_slot*, region*> district_reads;
  uint32_t district_reads_started = 0;
  // A failure changed what may be asked for: the next frame update rebuilds
  // the wanted list even when the hero has not moved.
  bool retries_changed = false;
  // The first district given up while the hero was not yet placed: the
  // world load has nothing to place him in.
  region* failed_start_district = nullptr;

 private:
  void build_regions(const district_graph& graph);
};

// One entry of the level's district info.
struct district_info_entry {
  char name[32];
  float ground_height;  // FLT_MAX: keep the box's
  uint32_t flags;       // 2 lockable inner, 4, 8, 0x10
  uint32_t info_word;
};

region* region_table_find(region_table* table, uint32_t name_hash);
void region_table_unforce_region(region_table* table, uint32_t name_hash);
// The district whose box holds the point (the hint first), or null.
region* find_district_for_point(const vector3d& point, region* hint);
region* find_innermost_district_for_point(const vector3d& point, bool include_locked);

// The world's region table (the game world's), or null.
region_table* world_region_table();

// A region's world-space bounds (its box leaf's: centre -/+ the sum of the
// absolute scaled axes) and its place in the world's region table.
struct region_bounds_index {
  vector3d min;
  vector3d max;
  int32_t index;  // -1 when the region is not in the world's table (or there is none)
};
void region_bounds_and_index(region_bounds_index& out, const region* r);

// The live region records (constructions less destructions).
uint32_t region_live_count();

// Streaming.
bool streamer_is_at_equilibrium();
void entity_update_region_suspension(entity* e);
bool district_pack_event_callback(uint32_t event, class pack_streamer* streamer, resource_pack_slot* slot,
                                  time_budget* budget);
// The frame trigger run by world_frame_advance.
void region_table_frame_update(region_table* table, float dt);

// ---- region records, queries and forcing (region.cpp, region_table.cpp,
// district_control.cpp) ----

// The next free record of the static array of region_table_capacity,
// constructed with the name; null (reported) when every record is in use.
region* region_construct(const mString& district_name);
// Destroys a record made by region_construct and frees its place.
void region_destroy(region* r);

// The table world_region_table answers (the world sets it when it makes
// its table and clears it when it deletes it).
void set_world_region_table(region_table* table);

// Points the entity model's region services and the collision code's view
// of a region at these records (done by every table's construction).
void install_region_services();
// Takes the entity model's region services back to their defaults (the
// game's removal of its world services, once the world is gone).
void remove_region_entity_services();

// Forcing: a forced district is wanted wherever the hero is, even when
// locked. Each change invalidates the viewpoint.
void region_table_force_region(region_table* table, uint32_t name_hash);
// Forces the entity's primary region; nothing when it has none.
void region_table_force_entity_region(region_table* table, entity* e);
void region_table_unforce_all_regions(region_table* table);

// Raised once per point query.
extern uint32_t region_query_stamp;

// One recompute of the wanted districts outside the frame (after the
// district info is applied, and in the flushes).
void region_table_refresh_streaming(region_table* table);
// The district partition (7): its streamer's settled state, and whether it
// exists.
inline constexpr uint32_t district_partition_index = 7;
bool district_streamer_settled();
