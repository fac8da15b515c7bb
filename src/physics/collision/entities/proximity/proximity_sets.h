#pragma once
// Entity proximity sets: every loaded region files the entities that stand in
// it in a few proximity maps of different cell sizes (run-time maps whose
// cells are dynamic lists of entities), each entity in the finest map where
// it covers fewer than five cells, so that the render and region queries find
// the entities near a sphere or under a polygon without looking at every
// entity. A region's set and maps are carved from one of eight 8 KB stacks
// handed out to loaded regions.

#include <cstddef>
#include <cstdint>

#include "core/locks/recursive_rw_lock.h"
#include "core/math/vector3d.h"
#include "core/memory/pool_allocator.h"
#include "physics/collision/static_world/ground_polygon.h"
#include "physics/collision/entities/proximity/proximity_map.h"
#include "physics/collision/static_world/region_lists.h"

class entity;
class entity_pool;

// ---- the stacks ----

// A bump allocator over one 8192-byte buffer: alloc rounds the size up to the
// alignment and advances the top; past the end it answers null and keeps the
// top. free does nothing: the whole stack is dropped at once.
class dynamic_proximity_map_stack : public allocator_base {
 public:
  static constexpr uint32_t buffer_bytes = 8192;
  void* allocate(size_t size) override;
  void free(void*) override {}
  void reset() { top = base; }
  uint32_t used() const { return static_cast<uint32_t>(top - base); }

  uint32_t capacity = buffer_bytes;
  uint32_t alignment = 8;
  uint8_t* base = nullptr;
  uint8_t* top = nullptr;
};

// The default number of stacks, and the most there can be: one bit each in
// the 32-bit in-use mask.
inline constexpr uint32_t proximity_stack_count = 8;
inline constexpr uint32_t proximity_stack_limit = 32;

// The number of stacks the next create makes (default 8): below 1 means no
// stacks; above 32 is reported and held to 32. Stacks already made stay.
void proximity_stacks_set_pool_size(int32_t size);
uint32_t proximity_stacks_pool_size();

// Makes the pool's stacks (each buffer 16-aligned from the default heap) when
// there are none; destroy gives the buffers back.
void proximity_stacks_create();
void proximity_stacks_destroy();
// The first stack not in use, emptied; null when all are taken (or none was
// made).
dynamic_proximity_map_stack* proximity_stack_acquire();
// Nothing for a stack that is not one of the pool's.
void proximity_stack_release(dynamic_proximity_map_stack* stack);
uint32_t proximity_stacks_in_use();

// ---- run-time maps ----

// A dynamic list node (kind 3): the head of a chain of entries.
struct dynamic_list_entry {
  void* key;
  dynamic_list_entry* next;
};
static_assert(sizeof(void*) != 4 || sizeof(dynamic_list_entry) == 8);

struct dynamic_list_node {
  uint8_t kind;  // 3
  uint8_t pad[3];
  dynamic_list_entry* head;
};
static_assert(sizeof(void*) != 4 || sizeof(dynamic_list_node) == 8);
inline constexpr uint8_t dynamic_list_kind = 3;

// A proximity map built at run time: the 96-byte node, then its pool, the
// allocator it came from and its counts.
struct dynamic_proximity_map {
  proximity_map node;
  entity_pool* pool;
  allocator_base* allocator;
  uint32_t layer;
  uint32_t entity_count;
  uint32_t entry_count;
  uint32_t index;
};
static_assert(sizeof(void*) != 4 || sizeof(dynamic_proximity_map) == 120);

// Zero counts, zero vectors.
void proximity_map_init(dynamic_proximity_map* map);
// Sets the map up over [min, max] with N cells a side, carves the N x N
// offset table and the N x N cell nodes (of the cell kind, empty) from the
// allocator and attaches the shared entry pool. False (the map left not set
// up) when N is not a power of two up to 32 or the allocator has no room.
bool proximity_map_build_cells(dynamic_proximity_map* map, allocator_base* allocator, entity_pool* shared_pool,
                               uint32_t n, const vector3d& min, const vector3d& max, uint8_t cell_kind);
// The pool every run-time map shares: "dynamic_proximity_map_entry".
entity_pool& dynamic_proximity_entry_pool();

// ---- the sets ----

struct proximity_placement {
  uint8_t ix0, iz0, ix1, iz1;
  void* key;
  proximity_placement* next;
  uint32_t map_index;
};
static_assert(sizeof(void*) != 4 || sizeof(proximity_placement) == 16);

inline constexpr uint32_t proximity_set_bucket_count = 256;
inline constexpr uint32_t proximity_set_max_maps = 5;

struct entity_proximity_set {
  proximity_placement* buckets[proximity_set_bucket_count];
  dynamic_proximity_map* maps[proximity_set_max_maps];  // coarsest first
  int32_t map_count;
  recursive_rw_lock* lock;
};

// The maps of a region's set: N = 4 and N = 16, layer 0.
inline constexpr uint32_t region_proximity_sizes[2] = {4, 16};

// Clears the buckets and makes the lock (from the heap).
void entity_proximity_set_init(entity_proximity_set* set);
// Makes the pools on first use, then one map per size (each 120 bytes and
// its cells from the allocator), indexed 0, 1, ...; a map the allocator has
// no room for is left out. The number of maps made.
uint32_t entity_proximity_set_create_maps(entity_proximity_set* set, allocator_base* allocator, uint32_t layer,
                                          const vector3d& min, const vector3d& max, const uint32_t* sizes,
                                          uint32_t count);
// Gives every entry and placement back, forgets the maps and frees the lock.
void entity_proximity_set_destroy(entity_proximity_set* set);
void entity_proximity_set_clear_buckets(entity_proximity_set* set);

// The set, its two region maps and the set's lock over a region's box from a
// stack (null, reported, when the stack has no room for the set).
entity_proximity_set* entity_proximity_set_create_for_region(dynamic_proximity_map_stack* stack,
                                                             const vector3d& min, const vector3d& max);

// Files the entity (its sphere by the set's layer: the visual centre and
// radius for layer 0, an actor's collision centre and radius for layer 1).
void entity_proximity_update(entity_proximity_set* set, entity* e);
// Files any key with the given sphere (the rule of the update).
void entity_proximity_place(entity_proximity_set* set, void* key, const vector3d& centre, float radius);
// False when the key was not filed.
bool entity_proximity_remove(entity_proximity_set* set, void* key);
// The placement of a key, or null (tests and debug views).
const proximity_placement* entity_proximity_find(entity_proximity_set* set, const void* key);

// Each map in order, its sphere walk; the first non-zero answer.
uint32_t entity_proximity_visit_sphere(entity_proximity_set* set, const vector3d& centre, float radius,
                                       subdivision_visitor& visitor);
// Each map, the polygon walk.
void entity_proximity_visit_polygon(entity_proximity_set* set, const ground_polygon& polygon,
                                    subdivision_visitor& visitor);
