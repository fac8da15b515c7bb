// The six traversal slots. Several threads walk the collision world at once; each walk takes
// a slot so that the visit stamps it writes into the leaves never mix with
// another walk's.

#include "core/locks/recursive_lock.h"
#include "physics/collision/subdivision_walk.h"
#include "win32/win_kernel.h"

namespace {

// users counts walks that hold the slot and walks still waiting for its lock; exclusive_users is
// the part of them that is exclusive.
struct traversal_slot {
  uint32_t users = 0;
  uint32_t exclusive_users = 0;
  uint32_t stamp = 0;
  uint64_t owner = 0;  // low half: the walking thread's id
  recursive_lock lock{};
};

// selection guards the choice of a slot and is held briefly, while exclusive is held for the whole
// of an exclusive walk.
struct traversal_slots {
  uint32_t active_walks = 0;
  recursive_lock selection{};
  recursive_lock exclusive{};
  traversal_slot slot[subdivision_slot_count];
};

traversal_slots& slots() {
  static traversal_slots s;
  return s;
}

}  // namespace

uint32_t subdivision_visit_begin(bool exclusive) {
  traversal_slots& s = slots();
  InterlockedIncrement(&s.active_walks);
  // Taken before any slot is chosen, so a waiting exclusive walk does not yet occupy a slot.
  if (exclusive) recursive_lock_enter(&s.exclusive);
  uint32_t pick = 0;
  {
    recursive_lock_guard guard(&s.selection);
    for (uint32_t i = 1; i < subdivision_slot_count; ++i) {
      const traversal_slot& c = s.slot[i];
      const traversal_slot& p = s.slot[pick];
      // Prefers the slot with the fewest users among those without an exclusive walk; a tie keeps
      // the lower index. With slot 0 exclusive and one user, slot 1 still wins with two users. If
      // every slot is exclusive, slot 0 stays picked.
      if (c.exclusive_users == 0 && (c.users < p.users || p.exclusive_users != 0)) pick = i;
    }
    // Counted before the slot's lock is entered, so other threads choosing a slot already see this
    // walk while it waits.
    InterlockedIncrement(&s.slot[pick].users);
    if (exclusive) InterlockedIncrement(&s.slot[pick].exclusive_users);
  }
  traversal_slot& t = s.slot[pick];
  recursive_lock_enter(&t.lock);
  uint64_t expected = 0;
  // Writes the owner only when it is 0, so a nested walk of the same thread leaves it as it is.
  __atomic_compare_exchange_n(&t.owner, &expected, static_cast<uint64_t>(GetCurrentThreadId()), false,
                              __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  uint32_t stamp = InterlockedIncrement(&t.stamp);
  // After 65535 the counter reaches 65536, is set to 0 and then raised to 1.
  if (stamp == 0 || stamp > 0xFFFF) {
    // Stamps run 1 to 65535: a leaf's stamp of 0 never matches a walk.
    InterlockedExchange(&t.stamp, 0u);
    InterlockedIncrement(&t.stamp);
  }
  return pick;
}

void subdivision_visit_end(uint32_t slot, bool exclusive) {
  traversal_slots& s = slots();
  // A bad slot returns before any count or lock is touched.
  if (slot >= subdivision_slot_count) return;
  traversal_slot& t = s.slot[slot];
  InterlockedDecrement(&s.active_walks);
  {
    recursive_lock_guard guard(&s.selection);
    InterlockedDecrement(&t.users);
    if (exclusive) InterlockedDecrement(&t.exclusive_users);
  }
  uint64_t expected = GetCurrentThreadId();
  __atomic_compare_exchange_n(&t.owner, &expected, uint64_t{0}, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  // The locks were entered by this thread in subdivision_visit_begin, so the end must run on the
  // same thread.
  recursive_lock_release(&t.lock);
  if (exclusive) recursive_lock_release(&s.exclusive);
}

uint16_t subdivision_slot_stamp(uint32_t slot) {
  if (slot >= subdivision_slot_count) return 0;
  return static_cast<uint16_t>(__atomic_load_n(&slots().slot[slot].stamp, __ATOMIC_SEQ_CST) & 0xFFFF);
}

uint32_t subdivision_slot_users(uint32_t slot) {
  return slot < subdivision_slot_count ? __atomic_load_n(&slots().slot[slot].users, __ATOMIC_SEQ_CST) : 0;
}

void subdivision_slots_set_counts(const uint32_t users[6], const uint32_t exclusive_users[6]) {
  traversal_slots& s = slots();
  // Held over the loop so that no walk picks a slot from half-written counts.
  recursive_lock_guard guard(&s.selection);
  for (uint32_t i = 0; i < subdivision_slot_count; ++i) {
    __atomic_store_n(&s.slot[i].users, users[i], __ATOMIC_SEQ_CST);
    __atomic_store_n(&s.slot[i].exclusive_users, exclusive_users[i], __ATOMIC_SEQ_CST);
  }
}

void subdivision_walks_drain() {
  traversal_slots& s = slots();
  // Entering each lock waits for the walk that holds it. A walk that starts on a slot already
  // passed is not waited for, and the calling thread's own walks do not block it.
  for (traversal_slot& t : s.slot) {
    recursive_lock_enter(&t.lock);
    recursive_lock_release(&t.lock);
  }
}

bool leaf_node_first_visit(void* leaf, uint32_t slot) {
  // Without a valid slot there is no stamp to compare, so every visit counts as the first.
  if (slot >= subdivision_slot_count) return true;
  uint16_t* stamp = leaf_node_stamp(leaf, slot);
  const uint16_t now = subdivision_slot_stamp(slot);
  // With the walk at stamp 8, a leaf holding 7 is set to 8 and gives true; meeting it again in
  // that walk gives false.
  if (*stamp == now) return false;
  *stamp = now;
  return true;
}
