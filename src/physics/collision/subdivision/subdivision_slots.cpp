// The six traversal slots. Several threads walk the collision world at once; each walk takes
// a slot so that the visit stamps it writes into the leaves never mix with
// another walk's.

#include "core/locks/visit_slots.h"
#include "physics/collision/subdivision/subdivision_walk.h"

namespace {

// Stamps run 1 to 65535: a leaf's 16-bit stamp of 0 never matches a walk.
visit_slot g_slots[subdivision_slot_count] = {};
visit_slot_set g_set = {g_slots, subdivision_slot_count, 0xFFFFu, 0, {}, {}};

}  // namespace

uint32_t subdivision_visit_begin(bool exclusive) { return visit_slots_begin(g_set, exclusive); }

void subdivision_visit_end(uint32_t slot, bool exclusive) { visit_slots_end(g_set, slot, exclusive); }

uint16_t subdivision_slot_stamp(uint32_t slot) {
  return static_cast<uint16_t>(visit_slots_stamp(g_set, slot) & 0xFFFF);
}

uint32_t subdivision_slot_users(uint32_t slot) {
  return slot < subdivision_slot_count ? __atomic_load_n(&g_slots[slot].users, __ATOMIC_SEQ_CST) : 0;
}

void subdivision_slots_set_counts(const uint32_t users[6], const uint32_t exclusive_users[6]) {
  recursive_lock_guard guard(&g_set.selection);
  for (uint32_t i = 0; i < subdivision_slot_count; ++i) {
    __atomic_store_n(&g_slots[i].users, users[i], __ATOMIC_SEQ_CST);
    __atomic_store_n(&g_slots[i].exclusive_users, exclusive_users[i], __ATOMIC_SEQ_CST);
  }
}

void subdivision_walks_drain() {
  for (visit_slot& t : g_slots) {
    recursive_lock_enter(&t.lock);
    recursive_lock_release(&t.lock);
  }
}

bool leaf_node_first_visit(void* leaf, uint32_t slot) {
  if (slot >= subdivision_slot_count) return true;
  uint16_t* stamp = leaf_node_stamp(leaf, slot);
  const uint16_t now = subdivision_slot_stamp(slot);
  if (*stamp == now) return false;
  *stamp = now;
  return true;
}
