// The dense pools of the game-side physics, the body chains of the entity
// records and the GJK pair-cache tree.

#include <cstdint>

#include "physics/engine/phys_pools.h"
#include "physics/game/candidates/gjk_pair_cache.h"
#include "physics/game/phys_records.h"

namespace {

// Runs as the cache pool's after_reset hook: a reset frees all the records at once, so neither the
// root nor the index may go on pointing at them.
void clear_cache_tree_root() {
  g_gjk_cache_tree_root = nullptr;
  gjk_pair_cache_index_clear();
}

// Reads the start of the record as a body pointer, so it fits only record types whose first member
// is a rigid_body*.
rigid_body*& leading_body(void* record) { return *static_cast<rigid_body**>(record); }

// Has to run before the storage is reset, because it finds the owned bodies through the slots
// below the current count.
void free_bodies_in_use(phys_dense_pool_header& p) {
  for (int32_t i = 0; i < p.pool.count; ++i) {
    rigid_body*& body = leading_body(p.pool.slots[i]);
    phys_free_rigid_body(body);
    body = nullptr;
  }
}

void reset_storage_order(phys_dense_pool_header& p) {
  phys_pool_reset(p.pool, p.record_size);
  if (p.after_reset != nullptr) p.after_reset();
}

}  // namespace

phys_entity_record* g_phys_entity_map_root = nullptr;
gjk_cache_record* g_gjk_cache_tree_root = nullptr;

// The tree roots are constant-initialised, so the pools' resets (dynamic
// initialisation) may clear them in any order.
phys_dense_pool<phys_entity_record, 192> g_phys_entity_records("phys_entity_record");
phys_dense_pool<phys_body_record, 512> g_phys_body_records("phys_body_record");
phys_dense_pool<gjk_cache_record, NUM_PHYS_GJK_CACHE_INFO> g_gjk_cache_records("phys_gjk_cache_system_avl_tree", false,
                                                                               &clear_cache_tree_root);

alignas(16) unsigned char g_phys_scratch_block[phys_scratch_block_bytes];

uint32_t g_phys_arena_chunk_epoch = 0;

namespace {
struct arena_chunk {
  const phys_scratch_arena* arena;
  uint32_t epoch;
  uintptr_t at;
  uintptr_t end;
};
// The null arena matches no request, so a thread's first call takes a new chunk.
thread_local arena_chunk t_chunk{nullptr, 0, 0, 0};
}  // namespace

// Serves small requests from the calling thread's own chunk without touching the shared arena. A
// different arena, a changed epoch or too little room leads to a new chunk, and the rest of the
// old one is abandoned.
void* phys_scratch_arena_alloc_chunked(phys_scratch_arena& arena, uint32_t bytes, uint32_t alignment) {
  const uint32_t epoch = __atomic_load_n(&g_phys_arena_chunk_epoch, __ATOMIC_RELAXED);
  arena_chunk& c = t_chunk;
  if (c.arena == &arena && c.epoch == epoch) {
    // Rounds up to the alignment, which must be a power of two: with 16, 0x1009 becomes 0x1010.
    const uintptr_t at = (c.at + (alignment - 1)) & ~uintptr_t(alignment - 1);
    // The rounded address may lie past the end, so that is tested first; otherwise end - at would
    // wrap to a huge value and the request would seem to fit.
    if (at <= c.end && bytes <= c.end - at) {
      c.at = at + bytes;
      return reinterpret_cast<void*>(at);
    }
  }
  // A new chunk, on a line boundary; near the arena's end the request is
  // carved alone.
  void* chunk = phys_scratch_arena_alloc_shared(arena, phys_arena_chunk_bytes, 64);
  // The thread's old chunk stays current here, so a later, smaller request may still fit in it.
  if (chunk == nullptr) return phys_scratch_arena_alloc_shared(arena, bytes, alignment);
  // The request takes the chunk's first bytes, so it must not exceed phys_arena_chunk_bytes or
  // need more than 64-byte alignment.
  c = {&arena, epoch, reinterpret_cast<uintptr_t>(chunk) + bytes, reinterpret_cast<uintptr_t>(chunk) + phys_arena_chunk_bytes};
  return chunk;
}

phys_start_queue_t phys_start_queue{};

// ---- dense pools ----

void phys_dense_pool_reset(phys_dense_pool_header& p) {
  if (p.frees_rigid_body) free_bodies_in_use(p);
  reset_storage_order(p);
}

void* phys_dense_pool_take(phys_dense_pool_header& p) { return phys_pool_take(p.pool); }

bool phys_dense_pool_in_use(const phys_dense_pool_header& p, const void* record) {
  if (record == nullptr) return false;
  const uintptr_t offset = uintptr_t(record) - uintptr_t(p.pool.storage);
  // An address below the storage wraps in the subtraction, hence the separate comparison; a
  // pointer into the middle of a record fails the remainder test.
  if (uintptr_t(record) < uintptr_t(p.pool.storage) || offset % p.record_size != 0) return false;
  return phys_pool_in_use(p.pool, record, p.record_size);
}

void phys_dense_pool_free(phys_dense_pool_header& p, void* record) {
  if (!phys_dense_pool_in_use(p, record)) return;
  // Freeing the last record resets the whole pool, which also frees its body where the pool owns
  // one, restores storage order and runs the hook.
  if (p.pool.count < 2) {
    phys_dense_pool_reset(p);
    return;
  }
  if (p.frees_rigid_body) {
    rigid_body*& body = leading_body(record);
    phys_free_rigid_body(body);
    body = nullptr;
  }
  // The last record in use fills the gap: after taking 0, 1, 2 and freeing 0, the order is 2, 1. A
  // loop that frees by index must allow for that.
  phys_pool_release(p.pool, record, p.record_size);
}

// Frees the bodies without looking at frees_rigid_body, so the pool's records must begin with a
// body pointer.
void kinematic_follower_pool_release_all(phys_dense_pool_header& p) {
  free_bodies_in_use(p);
  reset_storage_order(p);
}

// ---- body chains ----

void phys_body_chain_append(phys_entity_record* record, phys_body_record* body) {
  body->prev = record->last;
  body->next = nullptr;
  if (record->first == nullptr) {
    record->first = body;
  } else {
    record->last->next = body;
  }
  record->last = body;
  ++record->body_count;
}

// The body must be in this record's chain, since a null prev or next rewrites the record's first
// or last. Its own links are left as they were, so next can still be read afterwards.
void phys_body_chain_unlink(phys_entity_record* record, phys_body_record* body) {
  if (body->prev != nullptr) {
    body->prev->next = body->next;
  } else {
    record->first = body->next;
  }
  if (body->next != nullptr) {
    body->next->prev = body->prev;
  } else {
    record->last = body->prev;
  }
  --record->body_count;
}

// ---- the pair-cache tree ----

gjk_cache_record* gjk_cache_tree_find(gjk_cache_record* root, uint32_t k0, uint32_t k1) {
  return phys_avl_find<gjk_cache_record, gjk_cache_tree_traits>(root, gjk_cache_key(k0, k1));
}

gjk_cache_record* gjk_cache_tree_insert(gjk_cache_record** root, uint32_t k0, uint32_t k1,
                                        gjk_cache_record* record) {
  // The key goes in before the insert, because the tree orders records by the key stored in them.
  record->gjk.key[0] = k0;
  record->gjk.key[1] = k1;
  return phys_avl_insert<gjk_cache_record, gjk_cache_tree_traits>(root, record);
}

// Takes the record out of the tree only; the caller still has to free it to its pool. An absent
// key gives null.
gjk_cache_record* gjk_cache_tree_erase(gjk_cache_record** root, uint32_t k0, uint32_t k1) {
  return phys_avl_erase<gjk_cache_record, gjk_cache_tree_traits>(root, gjk_cache_key(k0, k1));
}

void gjk_cache_tree_rotate_right(gjk_cache_record** link) { phys_avl_rotate_right(link); }

void gjk_cache_snap_to_capsule(vector4* points, int32_t count, const phys_gjk_geom_capsule& capsule) {
  const float* a = capsule.shape;
  const float* b = capsule.shape + 3;
  for (int32_t i = 0; i < count; ++i) {
    vector4& p = points[i];
    const float dbx = p.x - b[0], dby = p.y - b[1], dbz = p.z - b[2];
    const float dax = p.x - a[0], day = p.y - a[1], daz = p.z - a[2];
    const float to_b = dbx * dbx + dby * dby + dbz * dbz;
    const float to_a = dax * dax + day * day + daz * daz;
    // Squared distances are enough for the comparison. With ends at y 0 and y 2, a point at y 1
    // gives 1 and 1, and the tie goes to b.
    const float* end = to_b > to_a ? a : b;
    p.x = end[0];
    p.y = end[1];
    p.z = end[2];
    p.w = 0.0f;
  }
}
