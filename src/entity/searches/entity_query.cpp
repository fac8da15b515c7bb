#include "entity/searches/entity_query.h"

#include "entity/model/entity.h"
#include "win32/win_kernel.h"

namespace {

entity_query_slot g_slots[entity_query_slot_count] = {};
uint32_t g_in_flight = 0;
recursive_lock g_big_holder_lock = {};
recursive_lock g_selection_lock = {};
recursive_lock g_search_lock = {};
uint32_t g_search_depth = 0;  // changed only by the lock's holder
uint8_t g_search_in_progress = 0;

}  // namespace

uint32_t entity_query_buffer_acquire(bool big) {
  __atomic_add_fetch(&g_in_flight, 1, __ATOMIC_ACQ_REL);
  if (big) recursive_lock_enter(&g_big_holder_lock);
  uint32_t chosen = 0;
  recursive_lock_enter(&g_selection_lock);
  for (uint32_t i = 1; i < entity_query_slot_count; ++i) {
    const entity_query_slot& s = g_slots[i];
    const entity_query_slot& c = g_slots[chosen];
    if (s.big_users == 0 && (s.users < c.users || c.big_users != 0)) chosen = i;
  }
  entity_query_slot& slot = g_slots[chosen];
  __atomic_add_fetch(&slot.users, 1, __ATOMIC_ACQ_REL);
  if (big) __atomic_add_fetch(&slot.big_users, 1, __ATOMIC_ACQ_REL);
  recursive_lock_release(&g_selection_lock);

  recursive_lock_enter(&slot.lock);
  uint64_t expected = 0;
  __atomic_compare_exchange_n(&slot.owner, &expected, static_cast<uint64_t>(GetCurrentThreadId()), false,
                              __ATOMIC_ACQ_REL, __ATOMIC_RELAXED);
  // Only the lock's holder advances the stamp; 0 is never a stamp, so a
  // fresh entity (stamps 0) is unvisited in every query.
  uint32_t stamp = slot.stamp + 1;
  if (stamp == 0) stamp = 1;
  __atomic_store_n(&slot.stamp, stamp, __ATOMIC_RELEASE);
  return chosen;
}

void entity_query_buffer_release(uint32_t index, bool big) {
  if (index >= entity_query_slot_count) return;
  entity_query_slot& slot = g_slots[index];
  __atomic_sub_fetch(&g_in_flight, 1, __ATOMIC_ACQ_REL);
  recursive_lock_enter(&g_selection_lock);
  __atomic_sub_fetch(&slot.users, 1, __ATOMIC_ACQ_REL);
  if (big) __atomic_sub_fetch(&slot.big_users, 1, __ATOMIC_ACQ_REL);
  recursive_lock_release(&g_selection_lock);
  uint64_t mine = GetCurrentThreadId();
  __atomic_compare_exchange_n(&slot.owner, &mine, uint64_t{0}, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED);
  recursive_lock_release(&slot.lock);
  if (big) recursive_lock_release(&g_big_holder_lock);
}

uint32_t entity_query_slot_stamp(uint32_t index) {
  return index < entity_query_slot_count ? __atomic_load_n(&g_slots[index].stamp, __ATOMIC_ACQUIRE) : 0;
}

void entity_query_slot_set_stamp(uint32_t index, uint32_t stamp) {
  if (index < entity_query_slot_count) __atomic_store_n(&g_slots[index].stamp, stamp, __ATOMIC_RELEASE);
}

uint32_t entity_query_in_flight() { return __atomic_load_n(&g_in_flight, __ATOMIC_ACQUIRE); }

bool entity_query_visit(entity* e, uint32_t slot) {
  if (!e || slot >= entity_query_slot_count) return false;
  uint32_t stamp = entity_query_slot_stamp(slot);
  // Two walks of one query may meet the entity from two threads; the
  // exchange lets exactly one of them count it.
  uint32_t old = __atomic_exchange_n(&e->visited_stamps[slot], stamp, __ATOMIC_ACQ_REL);
  return old != stamp;
}

void entity_search_lock_acquire() {
  recursive_lock_enter(&g_search_lock);
  ++g_search_depth;
  g_search_in_progress = 1;
}

void entity_search_lock_release() {
  if (g_search_depth > 0 && --g_search_depth == 0) g_search_in_progress = 0;
  recursive_lock_release(&g_search_lock);
}

bool entity_search_in_progress() { return g_search_in_progress != 0; }
