// Packed record pools, the typed allocations and releases, and the tree of
// contact pairs.

#include "physics/engine/phys_pools.h"

#include <cstdint>

#include "core/debug/debug.h"
#include "physics/engine/phys_avl.h"

namespace {

// The slot of a record of the pool's storage, or -1 when it is free or not
// one of the pool's records.
int32_t slot_of(const phys_pool& pool, const void* record, uint32_t record_size) {
  if (record == nullptr || pool.storage == nullptr) return -1;
  const uintptr_t offset = reinterpret_cast<uintptr_t>(record) - reinterpret_cast<uintptr_t>(pool.storage);
  const uintptr_t k = offset / record_size;
  // A record below the storage makes the offset wrap round to a huge number, so its address is
  // compared directly and not judged by k alone.
  if (reinterpret_cast<uintptr_t>(record) < reinterpret_cast<uintptr_t>(pool.storage) ||
      k >= uintptr_t(pool.capacity))
    return -1;
  // places and slots are inverse maps: storage index to slot, slot to record. The slots below
  // count are in use, so with count 3 a record whose place is 3 is free.
  const int32_t i = pool.places[k];
  return (i < 0 || i >= pool.count) ? -1 : i;
}

void* take_or_report(phys_pool* pool, bool may_fail, const char* message) {
  void* record = pool != nullptr ? phys_pool_take(*pool) : nullptr;
  if (record == nullptr && !may_fail) debug_printf("%s", message);
  return record;
}

phys_pool* pool_of(phys_pool phys_world::*member) {
  return g_phys_world != nullptr ? &(g_phys_world->*member) : nullptr;
}

template <typename T>
T* alloc_constraint(phys_pool phys_world::*member, rigid_body* a, rigid_body* b, bool may_fail, const char* message) {
  // The cast is unchecked, so T must be the record type the pool was reset for. Beyond a and b the
  // record still holds what its last use left there.
  T* c = static_cast<T*>(take_or_report(pool_of(member), may_fail, message));
  if (c == nullptr) return nullptr;
  c->a = a;
  c->b = b;
  return c;
}

template <size_t N>
void clear_stamps(phys_pulse_sum (&sums)[N]) {
  // Only the stamp is reset; the rest of the sum keeps its old values.
  for (phys_pulse_sum& s : sums) s.stamp = phys_pulse_sum_none;
}

// ---- the pair tree ----

// Pairs are ordered by the lower body address, then the higher: with 4-byte
// addresses that is the order of one 64-bit key.
static_assert(sizeof(uintptr_t) == 4, "the pair key packs two body addresses");
// The low address is widened before the shift, as shifting a 32-bit value by 32 is undefined. Low
// 1 and high 2 give 4294967298, below any key whose low is 2.
uint64_t pair_key(uintptr_t low, uintptr_t high) { return uint64_t(low) << 32 | high; }

// The key comes from the stored pair, not from a and b, so key_low and key_high must stay as they
// are for as long as the contact is in the tree.
struct contact_tree_traits {
  static uint64_t key(const rbc_contact* c) { return pair_key(c->key_low, c->key_high); }
};

rbc_contact* contact_tree_find(rbc_contact* root, uintptr_t low, uintptr_t high) {
  return phys_avl_find<rbc_contact, contact_tree_traits>(root, pair_key(low, high));
}

// Makes the key symmetric: (a, b) and (b, a) give the same low and high.
void order_key(const rigid_body* a, const rigid_body* b, uintptr_t& low, uintptr_t& high) {
  const uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  low = x < y ? x : y;
  high = x < y ? y : x;
}

// Releases, in slot order, every record of the pool that names the body.
template <typename T, typename Release>
void release_naming(phys_pool& pool, const rigid_body* body, Release release) {
  // The release must lower the count, or the loop would test the same record forever. Slot i is
  // tested again after a release because another record now sits there.
  int32_t i = 0;
  while (i < pool.count) {
    T* c = static_cast<T*>(pool.slots[i]);
    if (c->a == body || c->b == body)
      release(c);  // the last record in use moves into slot i
    else
      ++i;
  }
}

}  // namespace

// ---- the pool machinery ----

void phys_pool_reset(phys_pool& pool, uint32_t record_size) {
  for (int32_t k = 0; k < pool.capacity; ++k) {
    pool.places[k] = k;
    pool.slots[k] = pool.storage + size_t(k) * record_size;
  }
  pool.count = 0;
}

void* phys_pool_take(phys_pool& pool) {
  if (pool.count >= pool.capacity) return nullptr;
  // The slots from count on act as a stack of free records: the one released last is handed out
  // first, unless a reset has put them back in storage order.
  return pool.slots[pool.count++];
}

bool phys_pool_in_use(const phys_pool& pool, const void* record, uint32_t record_size) {
  return slot_of(pool, record, record_size) >= 0;
}

void phys_pool_release(phys_pool& pool, void* record, uint32_t record_size) {
  const int32_t i = slot_of(pool, record, record_size);
  if (i < 0) return;
  // Releasing the last record in use restores storage order, so an emptied pool hands out records
  // from the start of its storage again.
  if (pool.count < 2) {
    phys_pool_reset(pool, record_size);
    return;
  }
  // Only the pointers in slots trade places; the records' bytes stay put, so pointers to other
  // records remain valid. With four in use, releasing record 1 leaves count 3, slots 0, 3, 2, 1,
  // places[1] = 3 and places[3] = 1.
  const int32_t k = int32_t((static_cast<uint8_t*>(record) - pool.storage) / record_size);
  --pool.count;
  void* moved = pool.slots[pool.count];
  pool.slots[i] = moved;
  // When the released record is itself the last one, moved equals record and i equals the new
  // count, so the four writes put back what was there.
  pool.slots[pool.count] = record;
  pool.places[k] = pool.count;
  pool.places[(static_cast<uint8_t*>(moved) - pool.storage) / record_size] = i;
}

// ---- typed allocations ----

rigid_body* phys_pool_alloc_rigid_body(bool may_fail) {
  return static_cast<rigid_body*>(take_or_report(pool_of(&phys_world::bodies), may_fail,
                                                 "POOL OUT OF MEMORY, rigid_body, INCREASE phys_mem_info::m_num_rigid_body."));
}

user_rigid_body* phys_pool_alloc_user_rigid_body(bool may_fail) {
  return static_cast<user_rigid_body*>(
      take_or_report(pool_of(&phys_world::user_bodies), may_fail,
                     "POOL OUT OF MEMORY, user_rigid_body, INCREASE phys_mem_info::m_num_user_rigid_body."));
}

rbc_point* phys_pool_alloc_rbc_point(rigid_body* a, rigid_body* b, bool may_fail) {
  rbc_point* c = alloc_constraint<rbc_point>(&phys_world::points, a, b, may_fail,
                                             "OUT_OF_MEMORY, rbc_point, INCREASE phys_mem_info::m_num_rbc_point.");
  if (c == nullptr) return nullptr;
  // Clears what a recycled record could carry over from an earlier constraint. The pivots are not
  // touched, so the caller has to set them.
  clear_stamps(c->pulse);
  c->force_squared = 0.0f;
  c->stiffness = 0.0f;
  c->damping = 0.0f;
  c->soft = 0;
  return c;
}

rbc_dist* phys_pool_alloc_rbc_dist(rigid_body* a, rigid_body* b, bool may_fail) {
  rbc_dist* c = alloc_constraint<rbc_dist>(&phys_world::dists, a, b, may_fail,
                                           "OUT_OF_MEMORY, rbc_dist, INCREASE phys_mem_info::m_num_rbc_dist.");
  // The lengths are not set here, yet phys_world_step reads length and target_length, so the
  // caller must fill both before the next step.
  if (c != nullptr) clear_stamps(c->pulse);
  return c;
}

rbc_ragdoll* phys_pool_alloc_rbc_ragdoll(rigid_body* a, rigid_body* b, bool may_fail) {
  rbc_ragdoll* c = alloc_constraint<rbc_ragdoll>(&phys_world::ragdolls, a, b, may_fail,
                                                 "OUT_OF_MEMORY, rbc_ragdoll, INCREASE phys_mem_info::m_num_rbc_ragdoll.");
  if (c == nullptr) return nullptr;
  c->flags = 0;
  clear_stamps(c->pulse);
  c->cone_count = 0;
  return c;
}

rbc_wheel* phys_pool_alloc_rbc_wheel(rigid_body* a, rigid_body* b, bool may_fail) {
  rbc_wheel* c = alloc_constraint<rbc_wheel>(&phys_world::wheels, a, b, may_fail,
                                             "OUT_OF_MEMORY, rbc_wheel, INCREASE phys_mem_info::m_num_rbc_wheel.");
  if (c != nullptr) clear_stamps(c->pulse);
  return c;
}

rbc_angular_actuator* phys_pool_alloc_rbc_angular_actuator(rigid_body* a, rigid_body* b, bool may_fail) {
  rbc_angular_actuator* c = alloc_constraint<rbc_angular_actuator>(
      &phys_world::actuators, a, b, may_fail,
      "OUT_OF_MEMORY, rbc_angular_actuator, INCREASE phys_mem_info::m_num_rbc_angular_actuator.");
  if (c != nullptr) clear_stamps(c->pulse);
  return c;
}

rbc_contact* phys_pool_find_or_alloc_rbc_contact(rigid_body* a, rigid_body* b, bool may_fail) {
  if (g_phys_world == nullptr) return nullptr;
  uintptr_t low, high;
  order_key(a, b, low, high);
  // A held pair is answered before the pool is asked, so it is found even when the pool is full,
  // and it keeps the a and b order of its first request.
  if (rbc_contact* found = contact_tree_find(g_phys_world->contact_tree, low, high)) return found;
  rbc_contact* c = alloc_constraint<rbc_contact>(&phys_world::contacts, a, b, may_fail,
                                                 "OUT_OF_MEMORY, rbc_contact, INCREASE phys_mem_info::m_num_rbc_contact.");
  if (c == nullptr) return nullptr;
  // A recycled contact may still point at old chains, and phys_build_islands walks both of them.
  c->current = nullptr;
  c->previous = nullptr;
  c->sort_key = 0;
  // The keys must be in place before the insert, which orders contacts by them through
  // contact_tree_traits.
  c->key_low = low;
  c->key_high = high;
  phys_avl_insert<rbc_contact, contact_tree_traits>(&g_phys_world->contact_tree, c);
  return c;
}

rbc_contact* phys_world_find_contact(const rigid_body* a, const rigid_body* b) {
  if (g_phys_world == nullptr) return nullptr;
  uintptr_t low, high;
  order_key(a, b, low, high);
  return contact_tree_find(g_phys_world->contact_tree, low, high);
}

// ---- releases ----

void phys_pool_free_rbc_point(rbc_point* c) {
  if (g_phys_world != nullptr) phys_pool_release(g_phys_world->points, c, sizeof(rbc_point));
}

void phys_pool_free_rbc_dist(rbc_dist* c) {
  if (g_phys_world != nullptr) phys_pool_release(g_phys_world->dists, c, sizeof(rbc_dist));
}

void phys_pool_free_rbc_angular_actuator(rbc_angular_actuator* c) {
  if (g_phys_world != nullptr) phys_pool_release(g_phys_world->actuators, c, sizeof(rbc_angular_actuator));
}

void phys_pool_free_rbc_contact(rbc_contact* c) {
  phys_world* w = g_phys_world;
  // A freed contact must not get as far as the erase: its stale key could match the node of a
  // newer contact of the same pair. Null is turned away here too, before its key is read.
  if (w == nullptr || !phys_pool_in_use(w->contacts, c, sizeof(rbc_contact))) return;
  phys_avl_erase<rbc_contact, contact_tree_traits>(&w->contact_tree, contact_tree_traits::key(c));
  phys_pool_release(w->contacts, c, sizeof(rbc_contact));
}

void phys_remove_body_constraints(const rigid_body* body) {
  phys_world* w = g_phys_world;
  // Constraints may have a null end, so a null body has to stop here or it would release all of
  // those.
  if (w == nullptr || body == nullptr) return;
  release_naming<rbc_point>(w->points, body, phys_pool_free_rbc_point);
  release_naming<rbc_hinge>(w->hinges, body,
                            [w](rbc_hinge* c) { phys_pool_release(w->hinges, c, sizeof(rbc_hinge)); });
  release_naming<rbc_dist>(w->dists, body, phys_pool_free_rbc_dist);
  release_naming<rbc_ragdoll>(w->ragdolls, body,
                              [w](rbc_ragdoll* c) { phys_pool_release(w->ragdolls, c, sizeof(rbc_ragdoll)); });
  release_naming<rbc_wheel>(w->wheels, body,
                            [w](rbc_wheel* c) { phys_pool_release(w->wheels, c, sizeof(rbc_wheel)); });
  release_naming<rbc_angular_actuator>(w->actuators, body, phys_pool_free_rbc_angular_actuator);
  // Contacts go through their own release so that each one leaves the tree as well as the pool.
  release_naming<rbc_contact>(w->contacts, body, phys_pool_free_rbc_contact);
}

void phys_free_rigid_body(rigid_body* body) {
  phys_world* w = g_phys_world;
  if (w == nullptr || body == nullptr) return;
  // Constraints go first: left in place, they would name a record that a later allocation may hand
  // out as another body.
  phys_remove_body_constraints(body);
  phys_pool_release(w->bodies, body, sizeof(rigid_body));
}

void phys_free_user_rigid_body(user_rigid_body* body) {
  phys_world* w = g_phys_world;
  if (w == nullptr || body == nullptr) return;
  phys_remove_body_constraints(body);
  phys_pool_release(w->user_bodies, body, sizeof(user_rigid_body));
}
