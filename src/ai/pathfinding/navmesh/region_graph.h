#pragma once
// The pathfinding data of one world region, as loaded from its ".QP"
// resource (type 76): the region's navigation meshes of triangular cells
// over a shared vertex array, the connectors that join them to other
// navmeshes of the same or a neighbouring region, and the region points.
//
// The file image is the data structure: the loader fixes it up in place
// (arrays pointed at their elements in the image, neighbour indices turned
// into pointers at binding) and the searches read it where it lies. Apart
// from the fields marked run-time here, nothing after binding changes it.
//
// The image is checked before it is trusted: every record lies inside the
// resource, vertex and connector-cell indices lie below their counts and
// edge indices are 0..2. A cell that fails loses its neighbours and is
// marked unusable (the searches and queries skip it); a connector that fails
// is closed; an image that overruns its resource is refused. Each resource
// reports once.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_vector.h"
#include "resources/packs/pack_format.h"

struct region;
struct navmesh;
struct navmesh_cell;
class base_region_point;

inline constexpr uint32_t region_graph_resource_type = 76;

// Orientation codes of a cell: the side its walkable face looks to.
inline constexpr uint8_t cell_orient_pos_x = 0x01;
inline constexpr uint8_t cell_orient_neg_x = 0x02;
inline constexpr uint8_t cell_orient_floor = 0x04;    // +y
inline constexpr uint8_t cell_orient_ceiling = 0x08;  // -y
inline constexpr uint8_t cell_orient_pos_z = 0x10;
inline constexpr uint8_t cell_orient_neg_z = 0x20;
inline constexpr uint8_t cell_orient_sloped = 0x40;  // the true normal is the triangle's own

// Cell kind word: low four bits the kind (2 and 3 are special), bit 0x10 the
// special mark; other bits are flags for the cell queries.
inline constexpr uint16_t cell_kind_mask = 0x000F;
inline constexpr uint16_t cell_kind_special_mark = 0x0010;

// Run-time flags of a cell (word 40, cleared at load).
inline constexpr uint32_t cell_runtime_unusable = 0x1;  // bad indices or a degenerate triangle

// Connector flags.
inline constexpr uint8_t connector_no_region_search = 0x01;  // the region search may not use it
inline constexpr uint8_t connector_closed = 0x02;            // no search crosses it
inline constexpr uint8_t connector_switchable = 0x04;        // opened and closed by script

inline constexpr uint16_t connector_no_target_cell = 0xFFFF;
inline constexpr uint32_t cell_no_neighbour_index = 0xFFFFFFFFu;

// The mark the binding leaves in every navmesh's word 36.
inline constexpr uint32_t navmesh_bound_mark = 4321;

struct navmesh_connector {
  uint32_t target_region_hash;  // key of the navmesh it leads to: region name hash
  uint32_t target_navmesh_id;   //   and navmesh number in that region
  uint16_t cell_index;          // the cell of this navmesh where it starts
  uint16_t target_cell_index;   // the cell of the target navmesh it arrives at; 0xFFFF none
  uint8_t edge_index;           // the edge of the start cell it lies on (0..2)
  uint8_t unused13;
  uint8_t flags;                // connector_*
  uint8_t unused15;
};
static_assert(sizeof(navmesh_connector) == 16);
static_assert(offsetof(navmesh_connector, cell_index) == 8);
static_assert(offsetof(navmesh_connector, target_cell_index) == 10);
static_assert(offsetof(navmesh_connector, edge_index) == 12);
static_assert(offsetof(navmesh_connector, flags) == 14);

// A triangle: edge i runs from vertex i to vertex (i + 1) mod 3 and
// neighbour i lies across it.
struct navmesh_cell {
  uint16_t vertex[3];           // indices into the navmesh's vertices
  uint16_t unused6;
  // As stored: a cell index (0xFFFFFFFF none); after binding the cell or null.
  navmesh_cell* neighbor[3];
  uint32_t search_entry;        // run-time: A* entry id of a single-threaded cell search
  uint8_t search_cursor;        // run-time: neighbour cursor of that search
  uint8_t orientation;          // cell_orient_*
  uint16_t kind;                // cell_kind_*
  navmesh* owner;               // the navmesh holding the cell (set at binding)
  float penalty;                // computed at binding; read by nothing
  uint32_t runtime0;            // run-time word, cleared at load
  uint32_t runtime_flags;       // cell_runtime_*, cleared at load

  uint8_t masked_orientation() const { return orientation & static_cast<uint8_t>(~cell_orient_sloped); }
  bool is_floor() const { return masked_orientation() == cell_orient_floor; }
  uint32_t kind_code() const { return kind & cell_kind_mask; }
  bool usable() const { return (runtime_flags & cell_runtime_unusable) == 0; }
};
static_assert(sizeof(navmesh_cell) == 44);
static_assert(offsetof(navmesh_cell, neighbor) == 8);
static_assert(offsetof(navmesh_cell, search_entry) == 20);
static_assert(offsetof(navmesh_cell, search_cursor) == 24);
static_assert(offsetof(navmesh_cell, orientation) == 25);
static_assert(offsetof(navmesh_cell, kind) == 26);
static_assert(offsetof(navmesh_cell, owner) == 28);
static_assert(offsetof(navmesh_cell, penalty) == 32);
static_assert(offsetof(navmesh_cell, runtime0) == 36);
static_assert(offsetof(navmesh_cell, runtime_flags) == 40);

struct navmesh_obstacle;
// The obstacle records listed on a navmesh (not owned by the list).
using navmesh_obstacle_list = std::vector<navmesh_obstacle*>;

struct navmesh {
  vector3d bounds_min;
  vector3d bounds_max;          // the box centre is what the navmesh search measures
  region* owner_region;         // set at binding
  uint32_t region_hash;         // name hash of the owning region
  uint32_t navmesh_id;          // (region_hash, navmesh_id) is the navmesh's key
  uint32_t bound_mark;          // navmesh_bound_mark after binding
  mash_record_vector<navmesh_connector> connectors;
  mash_vector<vector3d> vertices;  // addressed by 16-bit index
  mash_record_vector<navmesh_cell> cells;  // a cell's index is its place here
  navmesh_obstacle_list* obstacles;  // run-time, made at load
  uint32_t search_entry;        // run-time: A* entry id of a single-threaded navmesh search
  uint32_t search_cursor;       // run-time: connector cursor of that search
  mash_vector<uint16_t> extra0;  // loaded and released, not read
  mash_vector<uint16_t> extra1;  // loaded and released, not read

  uint32_t cell_count() const { return cells.count; }
  uint32_t connector_count() const { return connectors.count; }
  uint32_t vertex_count() const { return vertices.count; }
  // The index of a cell of this navmesh (its place in the cells array), or -1.
  int32_t index_of(const navmesh_cell* cell) const;
  // Vertex k (0..2) of a cell of this navmesh.
  const vector3d& cell_vertex(const navmesh_cell* cell, uint32_t k) const { return vertices.data[cell->vertex[k]]; }
};
static_assert(sizeof(navmesh) == 140);
static_assert(offsetof(navmesh, owner_region) == 24);
static_assert(offsetof(navmesh, region_hash) == 28);
static_assert(offsetof(navmesh, navmesh_id) == 32);
static_assert(offsetof(navmesh, bound_mark) == 36);
static_assert(offsetof(navmesh, connectors) == 40);
static_assert(offsetof(navmesh, vertices) == 60);
static_assert(offsetof(navmesh, cells) == 76);
static_assert(offsetof(navmesh, obstacles) == 96);
static_assert(offsetof(navmesh, search_entry) == 100);
static_assert(offsetof(navmesh, search_cursor) == 104);
static_assert(offsetof(navmesh, extra0) == 108);
static_assert(offsetof(navmesh, extra1) == 124);

// One block of the exit-cell cache of the path requests: the cell through
// which a route leaves the region toward a destination region, by its place
// in the graph (navmesh index, then cell index in that navmesh; -1 for
// none), and the cell's open edge.
struct exit_cell_cache_entry {
  int32_t navmesh_index;
  uint32_t destination_region_hash;
  int32_t cell_index;
  int32_t edge;
};
static_assert(sizeof(exit_cell_cache_entry) == 16);
// The exit-cell cache: owned blocks, made empty when the region loads and
// freed when it unloads, under the graph's lock.
using exit_cell_cache = std::vector<exit_cell_cache_entry*>;

using switchable_connector_list = std::vector<navmesh_connector*>;

struct alignas(8) ai_pf_region_graph {
  uint32_t name_hash;           // the resource's name hash once loaded
  uint32_t unused4;
  recursive_lock lock;          // run-time; its padding word is the image's word 20
  exit_cell_cache* exit_cache;  // run-time; present while the region is loaded
  region* owner_region;         // set at binding
  uint8_t unused32[28];
  mash_record_vector<navmesh> navmeshes;
  mash_ptr_vector<base_region_point> region_points;
  switchable_connector_list* switchable_connectors;  // run-time, made at load

  // ---- loading (the type-76 handler's steps) ----
  // Fixes the members in place: navmeshes, then the region points. The
  // cursor stays inside the resource; a fault leaves the rest unread.
  void unmash(mash_info& info, void* owner, uint32_t section);
  // After a whole walk: clears the run-time words; checks indices against
  // their counts and sanitises what fails (closed connectors, unusable
  // cells), reporting once under the resource's name; makes the run-time
  // lists, registers the cells with the world and runs each region point's
  // post-load step.
  void post_unmash(uint32_t resource_name);
  // Unbinds, frees the run-time lists and everything that lies outside the
  // image [image_begin, image_end); what lies inside is left as it is.
  void release_members(const uint8_t* image_begin, const uint8_t* image_end);

  uint32_t navmesh_count() const { return navmeshes.count; }
  navmesh* get_navmesh(uint32_t i) const { return i < navmeshes.count ? navmeshes.data[i] : nullptr; }
};
static_assert(sizeof(ai_pf_region_graph) == 104);
static_assert(alignof(ai_pf_region_graph) == 8);
static_assert(offsetof(ai_pf_region_graph, lock) == 8);
static_assert(offsetof(ai_pf_region_graph, exit_cache) == 24);
static_assert(offsetof(ai_pf_region_graph, owner_region) == 28);
static_assert(offsetof(ai_pf_region_graph, navmeshes) == 60);
static_assert(offsetof(ai_pf_region_graph, region_points) == 80);
static_assert(offsetof(ai_pf_region_graph, switchable_connectors) == 100);

// Loads (flag 0) or unloads (any other flag) a type-76 resource entry in
// one call; always 0. A refused image leaves the entry without an object.
uint32_t region_graph_process_entry(uint32_t flag, resource_entry* entry);
// Installs the type-76 handler into the resource handler table (the AI's
// start-up, with the other AI resources).
void install_region_graph_resource_handler();
// Whether type 76 is served by that handler (else its resources are not
// region graphs and must not be bound).
bool region_graph_handler_installed();

// Fixes up a whole ".QP" image lying at `bytes` (its 16-byte header first),
// as the handler does, with `name_hash` as the resource's name. Null when
// the image is refused (reported once). Tests and tools use it without a pack.
ai_pf_region_graph* region_graph_load_image(uint8_t* bytes, uint32_t size, uint32_t name_hash);
// The handler's unload of an image loaded by region_graph_load_image.
void region_graph_unload_image(uint8_t* bytes);

// Attaches a loaded graph to its world region (the region's pack has loaded).
void bind_region_graph(ai_pf_region_graph* graph, region* r);
// Detaches the graph from its region when its region unbinds: the region's
// pathfinding pointer and flag 0x400 are cleared when they name this graph.
void unbind_region_graph(ai_pf_region_graph* graph);

// The first navmesh of the graph with this key, in stored order, or null.
navmesh* find_navmesh(const ai_pf_region_graph* graph, uint32_t region_hash, uint32_t navmesh_id);
// The navmesh's cell at the index; null for a negative index or one at or
// beyond the cell count.
navmesh_cell* get_cell(const navmesh* mesh, int32_t index);
// Opens (clears 0x02 on) or closes (sets it on) every switchable connector.
void set_switchable_connectors(ai_pf_region_graph* graph, bool open);

// The region's exit-cell cache: made empty when the region loads (when it
// has none yet) and freed block by block under the graph's lock when it
// unloads. Null graphs are ignored.
void exit_cell_cache_create(ai_pf_region_graph* graph);
void exit_cell_cache_release(ai_pf_region_graph* graph);

// The world's two cell lists: cells with the special mark (bit 0x10 of the
// kind) and cells of kind 2 or 3. TODO(world): the missions' users of them.
void world_cell_lists_register(navmesh_cell* cell);
void world_cell_lists_unregister(navmesh_cell* cell);
const std::vector<navmesh_cell*>& world_marked_cells();
const std::vector<navmesh_cell*>& world_special_kind_cells();
