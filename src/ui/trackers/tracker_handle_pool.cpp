/*
 * Hands out generation-stamped handles for trackers from a fixed array of slots. acquire pops a
 * slot index from a small free cache, refilled by a scan when empty, and release pushes it back.
 * Both take the recursive lock through guard, as do reset and lookup, so callers may already hold
 * it; refill_free_cache takes no lock itself.
 */
#include "ui/trackers/tracker_handle_pool.h"

#include "core/debug/debug.h"
#include "ui/root/ui_front_end.h"

namespace {

bool held_here(const recursive_lock& l) {
  const uint32_t* words = reinterpret_cast<const uint32_t*>(&l.owner);
  return __atomic_load_n(&words[0], __ATOMIC_RELAXED) == recursive_lock_thread_id() &&
         __atomic_load_n(&words[1], __ATOMIC_RELAXED) == 0;
}

}  // namespace

tracker_handle_pool::guard::guard(tracker_handle_pool& p) : pool(p) {
  // The rank check: the tracker lock ranks above the UI lock.
  if (!held_here(p.lock) && held_here(UIFrontEnd::widget_list_lock())) {
    ++lock_order_faults;
    debug_printf("entity_tracker_table: the tracker lock was entered while holding the UI lock\n");
  }
  recursive_lock_enter(&p.lock);
}

tracker_handle_pool::guard::~guard() { recursive_lock_release(&pool.lock); }

uint32_t tracker_handle_pool::slot_size_for(int32_t n) {
  const uint32_t u = n > 0 ? static_cast<uint32_t>(n) : 0u;
  if (u > 1 && (u & (u - 1)) == 0) return u;
  // 192 needs 8 shifts to reach 0, giving 256.
  uint32_t bits = 0;
  while ((u >> bits) != 0) ++bits;
  return 1u << bits;
}

tracker_handle_pool::tracker_handle_pool(int32_t n)
    : slots(new slot[n > 0 ? n : 0]), used_count(0), capacity(n > 0 ? n : 0), free_count(0) {
  slot_size = slot_size_for(capacity);
  double_slot_size = 2 * slot_size;
  mask = slot_size - 1;
  reset();
}

tracker_handle_pool::~tracker_handle_pool() { delete[] slots; }

void tracker_handle_pool::reset() {
  guard held(*this);
  used_count = 0;
  free_count = 0;
  for (int32_t i = 0; i < capacity; ++i) slots[i] = {static_cast<uint32_t>(i), nullptr};
  refill_free_cache();
}

void tracker_handle_pool::refill_free_cache() {
  for (int32_t i = 0; i < capacity && free_count < cache_room; ++i)
    if (!in_use(i)) free_cache[free_count++] = i;
}

uint32_t tracker_handle_pool::acquire(entity_tracker* tracker) {
  guard held(*this);
  if (used_count >= capacity) return 0;
  if (free_count == 0) refill_free_cache();
  if (free_count == 0) return 0;
  slot& s = slots[free_cache[--free_count]];
  // Slot 7 of a 192-slot pool first gives (7 | 256) + 512 = 775; released it stores 519, and its
  // next handle is 1287.
  s.handle = (s.handle | slot_size) + double_slot_size;
  s.tracker = tracker;
  ++used_count;
  return s.handle;
}

entity_tracker* tracker_handle_pool::lookup(uint32_t handle) {
  if (handle == 0) return nullptr;
  guard held(*this);
  const uint32_t index = handle & mask;
  if (index >= static_cast<uint32_t>(capacity)) return nullptr;
  const slot& s = slots[index];
  return s.handle == handle ? s.tracker : nullptr;
}

entity_tracker* tracker_handle_pool::release(uint32_t handle) {
  guard held(*this);
  const uint32_t index = handle & mask;
  if (handle == 0 || index >= static_cast<uint32_t>(capacity)) return nullptr;
  slot& s = slots[index];
  // A freed slot still matches the number it stores, such as 519, so the slot-size bit must be
  // tested too or used_count would drop twice.
  if (s.handle != handle || (handle & slot_size) == 0) return nullptr;
  entity_tracker* t = s.tracker;
  s.handle &= ~slot_size;
  s.tracker = nullptr;
  // With the cache full the index is simply dropped; a later refill finds the slot by its clear
  // bit.
  if (free_count < cache_room) free_cache[free_count++] = static_cast<int32_t>(index);
  --used_count;
  return t;
}
