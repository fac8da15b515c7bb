#include "core/locks/visit_slots.h"

#include "core/jobs/job_checker.h"
#include "win32/win_kernel.h"

namespace {

// The slots a thread keeps, one per set at most. `walking`: a walk of the
// thread took the slot back through the keep and has not ended.
struct kept_slot {
  visit_slot_set* set;
  uint32_t slot;
  bool walking;
};
constexpr uint32_t keep_capacity = 4;
thread_local uint32_t t_keep_depth = 0;
thread_local uint32_t t_kept_count = 0;
thread_local kept_slot t_kept[keep_capacity];

kept_slot* kept_in(const visit_slot_set& set) {
  for (uint32_t i = 0; i < t_kept_count; ++i)
    if (t_kept[i].set == &set) return &t_kept[i];
  return nullptr;
}

void forget(kept_slot* k) { *k = t_kept[--t_kept_count]; }

// Enters the lock only when no thread holds it, the calling one included:
// a slot the thread is in already is in use by one of its own walks.
bool try_enter(recursive_lock* lock) {
  uint64_t expected = 0;
  // The owner word changes hands through atomics alone: the thread checker
  // is not shown the exchange, and is told, as recursive_lock_enter tells
  // it, that the last holder's section happens before this one.
  jq_checker::hide();
  const bool entered = __atomic_compare_exchange_n(&lock->owner, &expected, (uint64_t)recursive_lock_thread_id(),
                                                   false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  jq_checker::unhide();
  if (!entered) return false;
  jq_checker::happens_after(lock);
  lock->count = 1;
  return true;
}

// What a walk does once it holds the slot's lock.
void start_walk(visit_slot_set& set, visit_slot& s) {
  uint64_t expected = 0;
  __atomic_compare_exchange_n(&s.owner, &expected, static_cast<uint64_t>(GetCurrentThreadId()), false,
                              __ATOMIC_ACQ_REL, __ATOMIC_RELAXED);
  // Only the slot lock's holder advances the stamp. 0 is never a stamp, so
  // what was never visited (stamps 0) is unvisited in every walk.
  uint32_t stamp = __atomic_add_fetch(&s.stamp, 1, __ATOMIC_ACQ_REL);
  if (stamp == 0 || stamp > set.stamp_limit) __atomic_store_n(&s.stamp, 1u, __ATOMIC_RELEASE);
}

void leave_walk(visit_slot& s) {
  uint64_t mine = GetCurrentThreadId();
  __atomic_compare_exchange_n(&s.owner, &mine, uint64_t{0}, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED);
  recursive_lock_release(&s.lock);
}

// A kept slot's user count goes back under the selection lock, like every
// change of the counts the choice reads; the keep's walk in flight ends.
void give_back(visit_slot_set& set, uint32_t slot) {
  {
    recursive_lock_guard guard(&set.selection);
    __atomic_sub_fetch(&set.slots[slot].users, 1, __ATOMIC_ACQ_REL);
  }
  __atomic_sub_fetch(&set.active, 1, __ATOMIC_ACQ_REL);
}

}  // namespace

uint32_t visit_slots_begin(visit_slot_set& set, bool exclusive) {
  int32_t dropped = -1;
  if (!exclusive && t_keep_depth != 0) {
    if (kept_slot* k = kept_in(set); k != nullptr && !k->walking) {
      visit_slot& s = set.slots[k->slot];
      // Counted in flight since the keep began.
      if (try_enter(&s.lock)) {
        k->walking = true;
        start_walk(set, s);
        return k->slot;
      }
      // Another walk is in it: the thread gives it back as it chooses anew,
      // and the keep's count in flight becomes this walk's.
      dropped = static_cast<int32_t>(k->slot);
      forget(k);
    }
  }
  if (dropped < 0) __atomic_add_fetch(&set.active, 1, __ATOMIC_ACQ_REL);
  if (exclusive) recursive_lock_enter(&set.exclusive);
  uint32_t pick = 0;
  {
    recursive_lock_guard guard(&set.selection);
    if (dropped >= 0) __atomic_sub_fetch(&set.slots[dropped].users, 1, __ATOMIC_ACQ_REL);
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
  start_walk(set, s);
  return pick;
}

void visit_slots_end(visit_slot_set& set, uint32_t slot, bool exclusive) {
  if (slot >= set.count) return;
  visit_slot& s = set.slots[slot];
  if (!exclusive && t_kept_count + t_keep_depth != 0) {
    kept_slot* k = kept_in(set);
    if (k != nullptr && k->walking && k->slot == slot) {
      // The walk the keep took the slot back for.
      k->walking = false;
      if (t_keep_depth == 0) forget(k);  // its keep ended while it walked
      leave_walk(s);
      if (t_keep_depth == 0) give_back(set, slot);
      return;
    }
    if (k == nullptr && t_keep_depth != 0 && t_kept_count < keep_capacity) {
      // The thread's first walk in the set inside the keep: its slot stays
      // counted as the thread's, and in flight.
      t_kept[t_kept_count++] = {&set, slot, false};
      leave_walk(s);
      return;
    }
  }
  __atomic_sub_fetch(&set.active, 1, __ATOMIC_ACQ_REL);
  {
    recursive_lock_guard guard(&set.selection);
    __atomic_sub_fetch(&s.users, 1, __ATOMIC_ACQ_REL);
    if (exclusive) __atomic_sub_fetch(&s.exclusive_users, 1, __ATOMIC_ACQ_REL);
  }
  leave_walk(s);
  if (exclusive) recursive_lock_release(&set.exclusive);
}

uint32_t visit_slots_stamp(const visit_slot_set& set, uint32_t slot) {
  return slot < set.count ? __atomic_load_n(&set.slots[slot].stamp, __ATOMIC_ACQUIRE) : 0;
}

void visit_slots_keep_begin() { ++t_keep_depth; }

void visit_slots_keep_end() {
  if (t_keep_depth == 0 || --t_keep_depth != 0) return;
  for (uint32_t i = 0; i < t_kept_count;) {
    if (t_kept[i].walking) {
      ++i;
      continue;
    }
    const kept_slot k = t_kept[i];
    forget(&t_kept[i]);
    give_back(*k.set, k.slot);
  }
}
