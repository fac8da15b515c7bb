/*
 * Binds one visit_slot_set to the entity searches and marks entities against it. A search acquires
 * a slot, passes its index to entity_query_visit for each entity it meets, and releases it with
 * the same big flag. The recursive search lock and its progress byte are separate from the slots.
 */
#include "entity/searches/entity_query.h"

#include "core/locks/visit_slots.h"
#include "entity/model/entity.h"

namespace {

visit_slot g_slots[entity_query_slot_count] = {};
visit_slot_set g_set = {g_slots, entity_query_slot_count, 0xFFFFFFFFu, 0, {}, {}};
recursive_lock g_search_lock = {};
uint32_t g_search_depth = 0;  // changed only by the lock's holder
uint8_t g_search_in_progress = 0;

}  // namespace

uint32_t entity_query_buffer_acquire(bool big) { return visit_slots_begin(g_set, big); }

void entity_query_buffer_release(uint32_t index, bool big) { visit_slots_end(g_set, index, big); }

uint32_t entity_query_slot_stamp(uint32_t index) { return visit_slots_stamp(g_set, index); }

void entity_query_slot_set_stamp(uint32_t index, uint32_t stamp) {
  if (index < entity_query_slot_count) __atomic_store_n(&g_slots[index].stamp, stamp, __ATOMIC_RELEASE);
}

uint32_t entity_query_in_flight() { return __atomic_load_n(&g_set.active, __ATOMIC_ACQUIRE); }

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
  // The depth is tested first because it is unsigned and would wrap below 0. Going from 2 to 1
  // leaves the byte set; going from 1 to 0 clears it while the lock is still held, so a later
  // holder's mark is not wiped.
  if (g_search_depth > 0 && --g_search_depth == 0) g_search_in_progress = 0;
  recursive_lock_release(&g_search_lock);
}

bool entity_search_in_progress() { return g_search_in_progress != 0; }
