#pragma once
// The grenade pools and the grenade side of a thrown weapon's life.
//
// The thrown weapons of one kind (their weapon interface's description_id)
// share one pool of grenades. A pool holds the handles of the grenades made
// for that kind and counts the weapons using it; the last weapon to let go
// destroys its grenades. The pools stand in one process-wide array under the
// pool-list lock; each pool's own lock guards its count and handles.

#include <cstdint>
#include <vector>

#include "core/locks/recursive_lock.h"

class grenade;
class thrown_weapon_interface;

struct grenade_pool {
  recursive_lock lock{};
  uint32_t kind = 0;
  std::vector<uint32_t> handles;  // entity handles of the grenades made for the kind
  int32_t users = 0;
};

// The pool array (null while no pool lives) and its lock.
std::vector<grenade_pool*>* grenade_pools();
recursive_lock& grenade_pool_list_lock();

// Under the pool-list lock: the pool of the weapon's kind, found or made,
// filled with grenades up to `count` and given one more user. Null for a
// weapon without its weapon interface.
grenade_pool* grenade_pool_acquire(thrown_weapon_interface* w, uint32_t count);
// Under the pool-list lock, then the pool's: one user fewer; the last user's
// release takes the pool out of the array, destroys every grenade whose
// handle still resolves and frees the pool (and the array when it is empty).
// Nothing for null.
void grenade_pool_release(grenade_pool* pool);
// Under the pool's lock: the first free grenade of the pool, dropping the
// handles that no longer resolve on the way, or a new one when none is free;
// attached to the weapon.
grenade* grenade_pool_take(grenade_pool* pool, thrown_weapon_interface* w);
// Under the pool's lock: a new free grenade of the "grenade" family, handed
// to the world, its handle appended to the pool.
grenade* grenade_pool_create_grenade(grenade_pool* pool, thrown_weapon_interface* w);

// The set-up after the weapon is loaded, under the thrown-weapon lock: the
// sub-munition item made from its template (a "mirv_item" entity that
// carries a thrown weapon, else none), a new empty in-flight array and the
// throw state reset.
void thrown_weapon_grenade_setup(thrown_weapon_interface* w);
// The tear-down before unload, under the thrown-weapon lock: the sub-munition
// item destroyed, every grenade in flight cleared, the array freed and the
// pool released. Safe to run twice.
void thrown_weapon_grenade_teardown(thrown_weapon_interface* w);
