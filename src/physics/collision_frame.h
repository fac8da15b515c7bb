#pragma once
// The collision system's per-frame bookkeeping and the small process-wide
// services its queries keep: the 64 KB scratch arena of the collision frame,
// the list of entities that count as moved in every frame, the gate that
// refreshes a position-keyed set only when the hero has moved far enough, the
// region name index and the locked pools of scratch records.
//
// TODO(physics): collision_frame_begin copies the current query stamp to the
// previous one, but what reads a previous stamp is not known and the queries
// keep no such pair (their visit stamps are per traversal slot), so it only
// resets the arena.

#include <cstdint>

#include "core/math/vector3d.h"

class entity_base;
class entity_pool;

// Once per application tick, before anything queries: the arena is emptied.
void collision_frame_begin();

// The collision layer's statics: reset when the game is constructed.
// TODO(physics): which statics the reset clears is not known, so it only
// records the call.
void collision_statics_reset();
// The collision debug drawing: reset at a session end. TODO(physics): what
// the debug drawing keeps is not known (it draws nothing here), so the reset
// only records its call.
void collision_debug_draw_reset();

// ---- the collision frame arena ----

inline constexpr uint32_t collision_arena_capacity = 0x10000;
inline constexpr uint32_t collision_arena_alignment = 16;

struct collision_arena_state {
  uint32_t capacity;
  uint32_t alignment;
  uint8_t* base;
  uint8_t* top;
};

// Takes the arena's 64 KB from the default heap (once; later calls keep it).
void collision_arena_create();
// top = base.
void collision_arena_reset();
// Enters the arena's lock and copies its four fields out; the lock stays
// held until the matching restore, so one user's work never interleaves with
// another's.
void collision_arena_mark(collision_arena_state* out);
// Puts the four fields back, clears the in-use flag when the restored top is
// the base, and leaves the lock.
void collision_arena_restore(const collision_arena_state& state);
// The next `size` bytes (rounded up to the alignment) and sets the in-use
// flag; null, with the arena unchanged, once they would run past its end (or
// before it exists). Callers hold the arena between mark and restore.
void* collision_arena_alloc(uint32_t size);
// The byte the arena's users set while it holds their data.
extern uint8_t collision_arena_in_use;
// The arena's fields now (tests).
collision_arena_state collision_arena_peek();

// ---- entities that count as moved in every frame ----

inline constexpr uint32_t always_moving_capacity = 40;

// Lists the entity and sets its flag 0x02000000; false when it is listed
// already or the list is full.
bool always_moving_list_add(entity_base* e);
// Takes the entity's handle out (the first match, closing the gap) and
// clears its flag.
void always_moving_list_remove(entity_base* e);
// The same by handle, for an entity that is going (its flag is its own).
void always_moving_list_remove_handle(uint32_t handle);
// Drops handles whose entity is gone, closing the gaps.
void always_moving_list_purge();
// Marks every listed entity as moved this frame (entity_mark_moved).
void always_moving_list_mark_moved();
uint32_t always_moving_list_count();
uint32_t always_moving_list_handle(uint32_t i);

// ---- the refresh gate ----

// A set kept around the hero's position: rebuilt from scratch, or updated as
// it stands.
struct proximity_refresh_set {
  void* set;
  void (*rebuild)(void* set);
  void (*update)(void* set, float dt);
};

inline constexpr float proximity_refresh_distance_squared = 16.0f;  // 4 units

// The reference is the hero's position (the cached one without a hero).
// While the cache is set and the hero has moved at most 4 units from it,
// only the update runs; otherwise the set is rebuilt, the cache moves to the
// reference and the update runs. True when it rebuilt.
bool proximity_refresh(vector3d& cached_position, const proximity_refresh_set& set, const entity_base* hero,
                       float dt);
// The cache becomes (FLT_MAX, FLT_MAX, FLT_MAX): the next refresh rebuilds.
void position_cache_invalidate(vector3d& cached_position);
bool position_cache_is_set(const vector3d& cached_position);

// ---- the region name index ----

// The index over the regions in their order, by name hash; built again from
// scratch on every call. Null regions are skipped.
void region_name_index_build(void* const* regions, const uint32_t* name_hashes, uint32_t count);
// The region of the first entry with the hash, or null (null before a build).
void* region_name_index_find(uint32_t name_hash);
uint32_t region_name_index_count();
void region_name_index_clear();

// ---- scratch pools of the queries and trajectories ----

inline constexpr uint32_t primitive2_list_bytes = 12;
inline constexpr uint32_t closest_points_pair_bytes = 60;
inline constexpr uint32_t intraframe_trajectory_bytes = 384;

// The element of a query's list of snapshot nodes: {next element, snapshot
// node, a zero word}.
struct primitive2_list_t {
  primitive2_list_t* next;
  void* node;
  uint32_t zero;
};
static_assert(sizeof(void*) != 4 || sizeof(primitive2_list_t) == primitive2_list_bytes);
struct closest_points_pair_t;

// Elements are not cleared (a contact record's spare word is); null when a
// pool cannot grow (callers skip).
primitive2_list_t* primitive2_list_alloc();
void primitive2_list_free(primitive2_list_t* element);
closest_points_pair_t* closest_points_pair_alloc();
void closest_points_pair_free(closest_points_pair_t* element);
// The pools themselves (their counts, for tests).
entity_pool& primitive2_list_pool();
entity_pool& closest_points_pair_pool();
void* intraframe_trajectory_alloc();  // 16-aligned
void intraframe_trajectory_free(void* element);
// An element of a pool given by address (null when it cannot grow).
void* pool_take(entity_pool& pool);
