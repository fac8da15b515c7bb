/*
 * Holds process-wide state for collision queries: a scratch arena, a list of always-moving
 * entities, a region index by name hash, and pools of small records. Each sits in a function-local
 * static built on first use. The arena and the list carry their own recursive locks. Arena users
 * bracket their work with mark and restore, which keep the lock held in between. The refresh gate
 * keeps no state here; its cached position belongs to the caller.
 */
#include "physics/collision_frame.h"

#include <cstring>
#include <vector>

#include "core/base/stub_log.h"
#include "core/locks/recursive_lock.h"
#include "core/memory/heap.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_pool.h"
#include "physics/collision/queries/closest_points_pair.h"

namespace {

// The largest finite float, put in all three components to mean "no cached position".
constexpr float no_position = 3.4028235e38f;

struct collision_arena {
  collision_arena_state fields{collision_arena_capacity, collision_arena_alignment, nullptr, nullptr};
  recursive_lock lock{};
};

collision_arena& arena() {
  static collision_arena a;
  return a;
}

// Only the first count handles are in use; they stay packed and in the order they were added.
struct always_moving_list {
  uint32_t handles[always_moving_capacity] = {};
  uint32_t count = 0;
  recursive_lock lock{};
};

always_moving_list& always_moving() {
  static always_moving_list l;
  return l;
}

// hashes[i] belongs to regions[i], so both vectors must change together. There is no lock here:
// callers must keep a build or clear from overlapping a find.
struct name_index {
  uint32_t count = 0;
  std::vector<uint32_t> hashes;
  std::vector<void*> regions;
  bool built = false;
};

name_index& names() {
  static name_index n;
  return n;
}

entity_pool& primitive2_pool() {
  static entity_pool p("primitive2_list_t", primitive2_list_bytes, 128, true, 4);
  return p;
}
entity_pool& closest_points_pool() {
  static entity_pool p("closest_points_pair_t", closest_points_pair_bytes, 128, true, 4);
  return p;
}
entity_pool& trajectory_pool() {
  static entity_pool p("intraframe_trajectory_t", intraframe_trajectory_bytes, 16, true, 16);
  return p;
}

}  // namespace

uint8_t collision_arena_in_use = 0;

void collision_frame_begin() { collision_arena_reset(); }

void collision_statics_reset() { stub_call("collision_statics_reset"); }
void collision_debug_draw_reset() { stub_call("collision_debug_draw_reset"); }

// ---- arena ----

void collision_arena_create() {
  collision_arena& a = arena();
  recursive_lock_guard guard(&a.lock);
  // A failed allocation leaves base null, so a later call tries again.
  if (a.fields.base != nullptr) return;
  // Process-wide, as long as the process: the heap keeps it reachable.
  a.fields.base = static_cast<uint8_t*>(heap_alloc_aligned(collision_arena_capacity, collision_arena_alignment));
  a.fields.top = a.fields.base;
}

void collision_arena_reset() {
  collision_arena& a = arena();
  recursive_lock_guard guard(&a.lock);
  // The block is kept but handed out again from its start, so pointers from earlier allocations
  // must no longer be used.
  a.fields.top = a.fields.base;
}

void collision_arena_mark(collision_arena_state* out) {
  collision_arena& a = arena();
  // Entered without a guard because the lock has to outlive this call. Each mark needs one restore
  // on the same thread, and nested marks are restored in reverse order.
  recursive_lock_enter(&a.lock);
  *out = a.fields;
}

void collision_arena_restore(const collision_arena_state& state) {
  collision_arena& a = arena();
  // Moving top back drops everything allocated since the mark. The fields are written while the
  // lock from the mark is still held.
  a.fields = state;
  // A nested restore that returns to a top above the base leaves the flag set, since the outer
  // user's data is still there.
  if (state.top == state.base) collision_arena_in_use = 0;
  recursive_lock_release(&a.lock);
}

void* collision_arena_alloc(uint32_t size) {
  collision_arena& a = arena();
  recursive_lock_guard guard(&a.lock);
  collision_arena_state& f = a.fields;
  if (f.base == nullptr) return nullptr;
  // Guards the division below against an alignment of 0.
  const uint32_t align = f.alignment != 0 ? f.alignment : 1;
  // At alignment 16 a size of 20 becomes 35 / 16 * 16 = 32. The sum is 64-bit so that a size near
  // the 32-bit limit cannot wrap to a small one. A size of 0 takes no space and returns the
  // current top.
  const uint64_t rounded = (uint64_t{size} + align - 1) / align * align;
  // With 65520 bytes used, a request for 16 just fills the 65536, while one for 17 rounds to 32
  // and gets null.
  const uint64_t used = static_cast<uint64_t>(f.top - f.base);
  // Past the end is null, never memory beyond the block.
  if (used + rounded > f.capacity) return nullptr;
  uint8_t* at = f.top;
  f.top += rounded;
  collision_arena_in_use = 1;
  return at;
}

collision_arena_state collision_arena_peek() {
  collision_arena& a = arena();
  recursive_lock_guard guard(&a.lock);
  return a.fields;
}

// ---- always-moving list ----

bool always_moving_list_add(entity_base* e) {
  if (e == nullptr) return false;
  always_moving_list& l = always_moving();
  recursive_lock_guard guard(&l.lock);
  // This scan and the capacity test both return before the flag is set, so a refused entity is
  // left unchanged.
  for (uint32_t i = 0; i < l.count; ++i)
    if (l.handles[i] == e->handle) return false;
  if (l.count >= always_moving_capacity) return false;
  l.handles[l.count++] = e->handle;
  e->flags |= entity_base::flag_every_frame_moved;
  return true;
}

void always_moving_list_remove(entity_base* e) {
  if (e == nullptr) return;
  always_moving_list_remove_handle(e->handle);
  // Cleared even when the handle was not in the list.
  e->flags &= ~entity_base::flag_every_frame_moved;
}

void always_moving_list_remove_handle(uint32_t handle) {
  always_moving_list& l = always_moving();
  recursive_lock_guard guard(&l.lock);
  for (uint32_t i = 0; i < l.count; ++i) {
    if (l.handles[i] != handle) continue;
    // Closes the gap and keeps the order: with 5 handles, removing index 1 moves the 3 after it
    // down by one. Removing the last moves nothing.
    std::memmove(&l.handles[i], &l.handles[i + 1], (l.count - i - 1) * sizeof(uint32_t));
    --l.count;
    return;
  }
}

void always_moving_list_purge() {
  always_moving_list& l = always_moving();
  recursive_lock_guard guard(&l.lock);
  // kept never runs ahead of i, so the list is packed in place without overwriting a handle not
  // yet looked at.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < l.count; ++i)
    if (entity_base_from_handle(l.handles[i]) != nullptr) l.handles[kept++] = l.handles[i];
  l.count = kept;
}

void always_moving_list_mark_moved() {
  always_moving_list& l = always_moving();
  recursive_lock_guard guard(&l.lock);
  for (uint32_t i = 0; i < l.count; ++i) entity_mark_moved(l.handles[i]);
}

uint32_t always_moving_list_count() {
  always_moving_list& l = always_moving();
  recursive_lock_guard guard(&l.lock);
  return l.count;
}

uint32_t always_moving_list_handle(uint32_t i) {
  always_moving_list& l = always_moving();
  recursive_lock_guard guard(&l.lock);
  // Returns 0 past the end. The count can change between a call for it and this one, so the index
  // is checked under the lock.
  return i < l.count ? l.handles[i] : 0;
}

// ---- refresh gate ----

bool position_cache_is_set(const vector3d& p) {
  // Unset means that all three components match; one alone does not count. Exact comparison works
  // because position_cache_invalidate writes the same constant.
  return !(p.x == no_position && p.y == no_position && p.z == no_position);
}

void position_cache_invalidate(vector3d& p) { p = vector3d(no_position, no_position, no_position); }

bool proximity_refresh(vector3d& cached, const proximity_refresh_set& set, const entity_base* hero, float dt) {
  // Without a hero the reference stays equal to the cache: a set cache gives distance 0 and only
  // an update, while an unset one stays unset and rebuilds on every call.
  vector3d reference = cached;
  if (hero != nullptr) hero->get_abs_position(reference);
  bool rebuild = true;
  if (position_cache_is_set(cached)) {
    const float dx = reference.x - cached.x, dy = reference.y - cached.y, dz = reference.z - cached.z;
    // A move of (3, 2, 1) gives 14 and keeps the set; (4, 1, 0) gives 17 and rebuilds; exactly 16
    // keeps it. Written as a negated <= so that a NaN distance also rebuilds.
    rebuild = !(dx * dx + dy * dy + dz * dz <= proximity_refresh_distance_squared);
  }
  if (rebuild) {
    if (set.rebuild != nullptr) set.rebuild(set.set);
    cached = reference;
  }
  // Runs after a rebuild too, so the update sees the new contents.
  if (set.update != nullptr) set.update(set.set, dt);
  return rebuild;
}

// ---- region name index ----

void region_name_index_build(void* const* regions, const uint32_t* name_hashes, uint32_t count) {
  name_index& n = names();
  n.hashes.clear();
  n.regions.clear();
  for (uint32_t i = 0; i < count; ++i) {
    // Skips the hash along with the region so the vectors stay paired: regions {A, null, C} with
    // hashes {1, 2, 3} leave {A, C} and {1, 3}.
    if (regions[i] == nullptr) continue;
    n.hashes.push_back(name_hashes[i]);
    n.regions.push_back(regions[i]);
  }
  n.count = static_cast<uint32_t>(n.regions.size());
  n.built = true;
}

void* region_name_index_find(uint32_t name_hash) {
  const name_index& n = names();
  if (!n.built) return nullptr;
  // A linear search from the front, so of several regions with the same hash the earliest in build
  // order is found.
  for (uint32_t i = 0; i < n.count; ++i)
    if (n.hashes[i] == name_hash) return n.regions[i];
  return nullptr;
}

uint32_t region_name_index_count() { return names().count; }

void region_name_index_clear() {
  name_index& n = names();
  n.hashes.clear();
  n.regions.clear();
  // clear() alone keeps the capacity; this asks the vectors to give their memory back as well.
  n.hashes.shrink_to_fit();
  n.regions.shrink_to_fit();
  n.count = 0;
  n.built = false;
}

// ---- pools ----

void* pool_take(entity_pool& pool) { return pool.take(); }

entity_pool& primitive2_list_pool() { return primitive2_pool(); }
entity_pool& closest_points_pair_pool() { return closest_points_pool(); }

primitive2_list_t* primitive2_list_alloc() { return static_cast<primitive2_list_t*>(primitive2_pool().take()); }
// An element must go back to the pool it was taken from, so each alloc here pairs with the free of
// the same name.
void primitive2_list_free(primitive2_list_t* element) { primitive2_pool().give_back(element); }
closest_points_pair_t* closest_points_pair_alloc() {
  auto* r = static_cast<closest_points_pair_t*>(closest_points_pool().take());
  // The pool may return null, so the pointer is checked before the write. The other fields are
  // left for the caller to fill.
  if (r != nullptr) r->spare = 0;
  return r;
}
void closest_points_pair_free(closest_points_pair_t* element) { closest_points_pool().give_back(element); }
void* intraframe_trajectory_alloc() { return trajectory_pool().take(); }
void intraframe_trajectory_free(void* element) { trajectory_pool().give_back(element); }
