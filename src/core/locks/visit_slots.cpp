#include "core/locks/visit_slots.h"

#include "win32/win_kernel.h"

uint32_t visit_slots_begin(visit_slot_set& set, bool exclusive) {
  __atomic_add_fetch(&set.active, 1, __ATOMIC_ACQ_REL);
  if (exclusive) recursive_lock_enter(&set.exclusive);
  uint32_t pick = 0;
  {
    recursive_lock_guard guard(&set.selection);
    for (uint32_t i = 1; i < set.count; ++i) {
      const visit_slot& c = set.slots[i];
      const visit_slot& p = set.slots[pick];
      if (c.exclusive_users == 0 && (c.users < p.users || p.exclusive_users != 0)) pick = i;
    }
    __atomic_add_fetch(&set.slots[pick].users, 1, __ATOMIC_ACQ_REL);
    if (exclusive) __atomic_add_fetch(&set.slots[pick].exclusive_users, 1, __ATOMIC_ACQ_REL);
  }
  visit_slot& s = set.slots[pick];
  recursive_lock_enter(&s.lock);
  uint64_t expected = 0;
  __atomic_compare_exchange_n(&s.owner, &expected, static_cast<uint64_t>(GetCurrentThreadId()), false,
                              __ATOMIC_ACQ_REL, __ATOMIC_RELAXED);
  // Only the slot lock's holder advances the stamp. 0 is never a stamp, so
  // what was never visited (stamps 0) is unvisited in every walk.
  uint32_t stamp = __atomic_add_fetch(&s.stamp, 1, __ATOMIC_ACQ_REL);
  if (stamp == 0 || stamp > set.stamp_limit) __atomic_store_n(&s.stamp, 1u, __ATOMIC_RELEASE);
  return pick;
}

void visit_slots_end(visit_slot_set& set, uint32_t slot, bool exclusive) {
  if (slot >= set.count) return;
  visit_slot& s = set.slots[slot];
  __atomic_sub_fetch(&set.active, 1, __ATOMIC_ACQ_REL);
  {
    recursive_lock_guard guard(&set.selection);
    __atomic_sub_fetch(&s.users, 1, __ATOMIC_ACQ_REL);
    if (exclusive) __atomic_sub_fetch(&s.exclusive_users, 1, __ATOMIC_ACQ_REL);
  }
  uint64_t mine = GetCurrentThreadId();
  __atomic_compare_exchange_n(&s.owner, &mine, uint64_t{0}, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED);
  recursive_lock_release(&s.lock);
  if (exclusive) recursive_lock_release(&set.exclusive);
}

uint32_t visit_slots_stamp(const visit_slot_set& set, uint32_t slot) {
  return slot < set.count ? __atomic_load_n(&set.slots[slot].stamp, __ATOMIC_ACQUIRE) : 0;
}
