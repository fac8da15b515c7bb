#pragma once
// The records of the game's side of the physics and the fixed pools that
// hold them: one record per simulated owner entity (with its chain of prop
// bodies), one per prop body, one per cached GJK pair, and the scratch arena
// a sub-step carves its short-lived records from.
//
// Every pool is a dense pool: the records in use are packed at the front of
// its pointer array, so a walk goes over positions 0 .. count-1; releasing a
// record moves the last one in use into its position, so a walk that
// releases as it goes looks at the same position again. Releasing the only
// record in use resets the pool to storage order. Nothing grows after
// start-up: a full pool yields null and each caller says what it then does.

#include <cstddef>
#include <cstdint>
#include <new>

#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/math/vector4.h"
#include "physics/engine/gjk/gjk_geom.h"
#include "physics/engine/gjk/gjk_query.h"
#include "physics/engine/phys_avl.h"
#include "physics/engine/phys_world.h"
#include "physics/game/physics_lock.h"

class entity_base;
struct phys_entity_record;
struct phys_body_record;

// ---- dense pools ----

// The pool's bookkeeping over the arrays its typed form holds: `pool.storage`
// is the storage base, `pool.slots` the pointer array, `pool.places` the
// index array (entry k: the position of storage record k).
struct phys_dense_pool_header {
  phys_pool pool;
  uint32_t record_size;
  const char* name;
  // The records begin with a rigid_body* that the pool releases with them
  // (kinematic followers): a release frees that body first and clears the
  // pointer, and a reset frees the body of every record still in use.
  uint8_t frees_rigid_body;
  // Run at the end of every reset (a tree over the records clears its root).
  void (*after_reset)();
};

template <typename T, int32_t N>
struct phys_dense_pool : phys_dense_pool_header {
  T records[N];
  void* pointers[N];
  int32_t indices[N];

  explicit phys_dense_pool(const char* pool_name, bool frees_bodies = false, void (*reset_hook)() = nullptr);
  phys_dense_pool(const phys_dense_pool&) = delete;
  phys_dense_pool& operator=(const phys_dense_pool&) = delete;

  static constexpr int32_t capacity = N;
  int32_t count() const { return pool.count; }
  bool full() const { return pool.count >= N; }
  // The record at a position of the in-use array (0 .. count-1).
  T* at(int32_t i) const { return static_cast<T*>(pool.slots[i]); }
  // The next free record (not cleared), or null when the pool is full.
  T* take();
  void free(T* record);
  void reset();
  // Whether the pointer is a record of this pool's storage, on a record
  // boundary, and in use.
  bool in_use(const T* record) const;
  // The storage index of a record of this pool.
  int32_t storage_index(const T* record) const { return int32_t(record - records); }
};

// pointer[i] = storage record i, index[i] = i, count = 0 (after freeing the
// bodies of a rigid-body pool's records in use), then the reset hook.
void phys_dense_pool_reset(phys_dense_pool_header& pool);
// The record at position count, count + 1; null when the pool is full.
void* phys_dense_pool_take(phys_dense_pool_header& pool);
// Null, a pointer off the storage or a record not in use: nothing. The only
// record in use: the whole pool is reset. Otherwise the last record in use
// moves into the released one's position.
void phys_dense_pool_free(phys_dense_pool_header& pool, void* record);
bool phys_dense_pool_in_use(const phys_dense_pool_header& pool, const void* record);
// Frees the rigid body of every record in use and resets the pool (the
// follower pool at exit).
void kinematic_follower_pool_release_all(phys_dense_pool_header& pool);

template <typename T, int32_t N>
phys_dense_pool<T, N>::phys_dense_pool(const char* pool_name, bool frees_bodies, void (*reset_hook)())
    : phys_dense_pool_header{{reinterpret_cast<uint8_t*>(records), pointers, indices, N, 0},
                             uint32_t(sizeof(T)),
                             pool_name,
                             uint8_t(frees_bodies ? 1 : 0),
                             reset_hook},
      records(),
      pointers(),
      indices() {
  phys_dense_pool_reset(*this);
}
template <typename T, int32_t N>
T* phys_dense_pool<T, N>::take() {
  return static_cast<T*>(phys_dense_pool_take(*this));
}
template <typename T, int32_t N>
void phys_dense_pool<T, N>::free(T* record) {
  phys_dense_pool_free(*this, record);
}
template <typename T, int32_t N>
void phys_dense_pool<T, N>::reset() {
  phys_dense_pool_reset(*this);
}
template <typename T, int32_t N>
bool phys_dense_pool<T, N>::in_use(const T* record) const {
  return phys_dense_pool_in_use(*this, record);
}

// ---- entity records ----

// phys_entity_record::mode bits (the start mode).
inline constexpr uint32_t phys_mode_release_at_rest = 0x1;
inline constexpr uint32_t phys_mode_destroy_when_empty = 0x2;
inline constexpr uint32_t phys_mode_no_prop_pairs = 0x4;  // out of the prop pair and ragdoll-prop passes
inline constexpr uint32_t phys_mode_8 = 0x8;              // carried inside mode 24, no meaning here
inline constexpr uint32_t phys_mode_owner_only = 0x10;    // no bodies for conglomerate members
inline constexpr uint32_t phys_mode_members_keep_world = 0x20;
inline constexpr uint32_t phys_mode_skip_write_back = 0x40;  // once; the write-back clears it

// One per simulated owner entity; the node of the entity map (keyed by the
// owner's address) and the head of its chain of prop bodies.
struct phys_entity_record {
  entity_base* owner;
  uint32_t mode;
  phys_body_record* first;
  phys_body_record* last;
  int32_t body_count;
  phys_entity_record* left;
  phys_entity_record* right;
  int32_t balance;
};
static_assert(sizeof(phys_entity_record) == 32);
static_assert(offsetof(phys_entity_record, body_count) == 16);
static_assert(offsetof(phys_entity_record, left) == 20);

struct phys_entity_map_traits {
  static uint64_t key(const phys_entity_record* r) { return uintptr_t(r->owner); }
};

// ---- prop bodies ----

// Bits the game keeps in rigid_body::flags beside the engine's own.
inline constexpr uint32_t rigid_body_sphere_inertia = 0x2;
inline constexpr uint32_t rigid_body_frozen = 0x200;
inline constexpr uint32_t rigid_body_gravity_by_interface = 0x400;  // the gravity pass leaves it alone
inline constexpr uint32_t rigid_body_swept = 0x800;                 // the prop stage sweeps it this sub-step
inline constexpr uint32_t rigid_body_prop = 0x1000;                 // its contacts raise prop events

// entity_base::flags2 bit: the entity has a prop body.
inline constexpr uint32_t entity_flags2_has_body = 0x100;

// One per prop body: ties the engine's rigid body to its entity.
struct phys_body_record {
  matrix4x4 offset;     // entity world pose = offset composed with the body's pose
  matrix4x4 predicted;  // offset composed with the body's predicted pose (prop stage)
  vector3d world_centre;
  vector3d bounds_min;
  vector3d bounds_max;
  vector3d reference;  // the last safe position the prop stage sweeps from
  float sweep_count;   // 0 at creation; the prop stage's count of consecutive sweeps
  rigid_body* body;
  entity_base* entity;
  uint32_t frozen_count;
  phys_body_record* prev;
  phys_body_record* next;
  // The GJK shape over the entity's geometry: a phys_gjk_geom_cg_mesh or a
  // phys_gjk_geom_convex_hull built in place (a table word and one pointer).
  alignas(4) unsigned char shape_bytes[8];
  phys_entity_record* record;
  uint32_t surface_id;

  phys_gjk_geom* shape() { return std::launder(reinterpret_cast<phys_gjk_geom*>(shape_bytes)); }
  const phys_gjk_geom* shape() const {
    return std::launder(reinterpret_cast<const phys_gjk_geom*>(shape_bytes));
  }
};
static_assert(sizeof(phys_gjk_geom_cg_mesh) <= 8 && sizeof(phys_gjk_geom_convex_hull) <= 8);
static_assert(offsetof(phys_body_record, predicted) == 64);
static_assert(offsetof(phys_body_record, world_centre) == 128);
static_assert(offsetof(phys_body_record, reference) == 164);
static_assert(offsetof(phys_body_record, body) == 180);
static_assert(offsetof(phys_body_record, frozen_count) == 188);
static_assert(offsetof(phys_body_record, shape_bytes) == 200);
static_assert(offsetof(phys_body_record, record) == 208);
static_assert(sizeof(phys_body_record) == 216);

// Appends the body at the end of the record's chain (count + 1).
void phys_body_chain_append(phys_entity_record* record, phys_body_record* body);
// Takes the body out of the chain (count - 1); its own links stay.
void phys_body_chain_unlink(phys_entity_record* record, phys_body_record* body);

// ---- the GJK pair cache ----

// One per shape pair seen in recent frames: the query's cached fields
// (direction, witness points, key {lower, higher}, flags gjk_cache_*) and
// the node of the cache tree.
struct gjk_cache_record {
  gjk_pair_cache gjk;
  gjk_cache_record* left;
  gjk_cache_record* right;
  int32_t balance;
  uint32_t spare;
};
static_assert(offsetof(gjk_cache_record, left) == 128);
static_assert(sizeof(gjk_cache_record) == 144);

inline constexpr int32_t NUM_PHYS_GJK_CACHE_INFO = 2000;

struct gjk_cache_tree_traits {
  static uint64_t key(const gjk_cache_record* r) { return (uint64_t(r->gjk.key[0]) << 32) | r->gjk.key[1]; }
};
inline uint64_t gjk_cache_key(uint32_t k0, uint32_t k1) { return (uint64_t(k0) << 32) | k1; }

// The record whose key words are (k0, k1), or null.
gjk_cache_record* gjk_cache_tree_find(gjk_cache_record* root, uint32_t k0, uint32_t k1);
// Stores the key in the record and hangs it into the tree; returns the root
// of the subtree at which rebalancing stopped.
gjk_cache_record* gjk_cache_tree_insert(gjk_cache_record** root, uint32_t k0, uint32_t k1, gjk_cache_record* record);
// Takes the record with the key out of the tree (null when absent).
gjk_cache_record* gjk_cache_tree_erase(gjk_cache_record** root, uint32_t k0, uint32_t k1);
void gjk_cache_tree_rotate_right(gjk_cache_record** link);
// Each point becomes end A of the capsule when it is nearer to A than to B,
// else end B (ties go to B); w becomes 0.
void gjk_cache_snap_to_capsule(vector4* points, int32_t count, const phys_gjk_geom_capsule& capsule);

// ---- the pools ----

extern phys_dense_pool<phys_entity_record, 192> g_phys_entity_records;
extern phys_dense_pool<phys_body_record, 512> g_phys_body_records;
extern phys_dense_pool<gjk_cache_record, NUM_PHYS_GJK_CACHE_INFO> g_gjk_cache_records;
// The roots: the entity map (null = empty) and the pair-cache tree (cleared
// with its pool).
extern phys_entity_record* g_phys_entity_map_root;
extern gjk_cache_record* g_gjk_cache_tree_root;

// ---- the sub-step scratch arena ----

// The frame's scratch block: the engine's body scratch array for the whole
// frame step, and the bytes every sub-step carves its arena from.
inline constexpr uint32_t phys_scratch_block_bytes = 443008;
extern unsigned char g_phys_scratch_block[phys_scratch_block_bytes];

// Bump allocation over the scratch block; nothing is freed singly. A pass
// may save `current` into `mark` and restore it afterwards.
struct phys_scratch_arena {
  unsigned char* begin;
  unsigned char* end;
  unsigned char* current;
  unsigned char* mark;
};
static_assert(sizeof(phys_scratch_arena) == 16);

// current rounded up to the alignment (4 or 16); null when the request would
// pass the end, else the current pointer advances past it. The collision jobs
// carve from one arena at once, so the pointer moves by compare-exchange and
// no lock is taken: what a job carves it alone fills, and the batch's end
// publishes it to the main thread.
//
// While a batch runs on the workers (the epoch below is odd), small records
// come from a chunk the carving thread took for itself: records of several
// jobs side by side in one line would pass that line between processors on
// every store, and every carve would fight for the one pointer.
inline constexpr uint32_t phys_arena_chunk_bytes = 2048;
inline constexpr uint32_t phys_arena_chunk_piece_max = 256;  // larger requests are carved alone
extern uint32_t g_phys_arena_chunk_epoch;
void* phys_scratch_arena_alloc_chunked(phys_scratch_arena& arena, uint32_t bytes, uint32_t alignment);
inline void* phys_scratch_arena_alloc_shared(phys_scratch_arena& arena, uint32_t bytes, uint32_t alignment) {
  unsigned char* current = __atomic_load_n(&arena.current, __ATOMIC_RELAXED);
  for (;;) {
    const uintptr_t at = (uintptr_t(current) + (alignment - 1)) & ~uintptr_t(alignment - 1);
    if (at > uintptr_t(arena.end) || bytes > uintptr_t(arena.end) - at) return nullptr;
    if (__atomic_compare_exchange_n(&arena.current, &current, reinterpret_cast<unsigned char*>(at + bytes), true,
                                    __ATOMIC_RELAXED, __ATOMIC_RELAXED))
      return reinterpret_cast<void*>(at);
  }
}
inline void* phys_scratch_arena_alloc(phys_scratch_arena& arena, uint32_t bytes, uint32_t alignment) {
  if ((__atomic_load_n(&g_phys_arena_chunk_epoch, __ATOMIC_RELAXED) & 1u) != 0 && bytes <= phys_arena_chunk_piece_max)
    return phys_scratch_arena_alloc_chunked(arena, bytes, alignment);
  return phys_scratch_arena_alloc_shared(arena, bytes, alignment);
}
// Starts (odd) and ends (even) the chunks' lifetime: a chunk taken in one
// batch is not used after it, so the main thread may take the arena back to
// a mark between batches.
inline void phys_arena_chunks_open() { __atomic_store_n(&g_phys_arena_chunk_epoch, g_phys_arena_chunk_epoch | 1u, __ATOMIC_RELEASE); }
inline void phys_arena_chunks_close() {
  __atomic_store_n(&g_phys_arena_chunk_epoch, (g_phys_arena_chunk_epoch | 1u) + 1u, __ATOMIC_RELEASE);
}

// ---- the start queue ----

// Entities touched by moving entities this frame, started before the frame
// step (up to 50; a full queue drops the entity).
inline constexpr int32_t phys_start_queue_capacity = 50;
struct phys_start_queue_t {
  entity_base* entities[phys_start_queue_capacity];
  int32_t count;
};
extern phys_start_queue_t phys_start_queue;
