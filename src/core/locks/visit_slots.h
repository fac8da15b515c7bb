#pragma once
// Slots that let several threads walk one shared structure at once. Each walk
// takes a slot and stamps what it visits with the slot's stamp, so walks in
// different slots never disturb each other's marks, and a walk in the same
// slot waits on the slot's lock (the same thread re-enters). Exclusive walks
// are serialised among themselves by one lock, and the others keep off a
// slot that has exclusive users while a slot without them exists.
//
// The collision world's traversal slots (six, 16-bit stamps) and the entity
// queries' visit-stamp slots (five, 32-bit stamps) are two such sets.
//
// A thread running a batch of short jobs makes many walks of its own, one
// after another: inside a keep (visit_slots_keep_begin .. _end) the slot a
// walk ends in stays counted as used by the thread, with its lock free, and
// the thread's next walk in the set takes it back with a new stamp without
// the selection lock, unless another walk has entered it meanwhile (then the
// thread gives it back and chooses anew). A kept slot counts as a walk in
// flight and as a user until it is given back; the thread's walks in it
// touch only the slot's own line. Kept slots hold no lock between walks, so
// a keep adds no lock to any order; the outermost keep's end gives them
// back. Exclusive walks never keep a slot.

#include <cstdint>

#include "core/locks/recursive_lock.h"

// The counts the choice reads lie on a line apart from what a walk writes:
// every local query sums the counts of all slots, while a thread that keeps
// its slot writes the slot's lock and stamp with every walk.
struct visit_slot {
  alignas(64) uint32_t users;  // walks in the slot and keeps of it
  uint32_t exclusive_users;
  alignas(64) uint32_t stamp;  // 1 .. the set's limit after the first walk; never 0
  alignas(8) uint64_t owner;   // low half: the walking thread's id; 0 when none
  recursive_lock lock;         // held by the slot's walk from begin to end
};
static_assert(sizeof(visit_slot) == 128, "a line for the counts, one for the walk");

// What every walk reads lies apart from the counters and locks of the choice.
struct visit_slot_set {
  visit_slot* slots;
  uint32_t count;
  uint32_t stamp_limit;              // the largest stamp; the next one is 1
  alignas(64) uint32_t active;       // walks in flight, and slots kept (below)
  recursive_lock selection;          // the choice of a slot and its counters
  recursive_lock exclusive;          // held by an exclusive walk for its whole walk
};

// Counts the walk, takes the exclusive lock for an exclusive one, picks the
// slot (slot 0, then any later slot without exclusive users that has fewer
// users, or when the pick so far has exclusive users; ties keep the lower),
// counts its user, enters its lock, records the owner and advances its stamp
// (past the limit or to 0 it becomes 1). Returns the slot. Inside a keep, a
// slot the thread keeps in the set and does not walk in now is taken back
// when its lock is free.
uint32_t visit_slots_begin(visit_slot_set& set, bool exclusive);
// Undoes a begin; nothing for a slot out of range. Inside a keep, the slot
// of a thread's non-exclusive walk stays counted as the thread's when the
// thread keeps none in the set yet.
void visit_slots_end(visit_slot_set& set, uint32_t slot, bool exclusive);
// The slot's stamp now (0 for a slot out of range).
uint32_t visit_slots_stamp(const visit_slot_set& set, uint32_t slot);

// A keep on the calling thread; keeps nest, and the outermost end gives back
// every slot the thread keeps that no walk of its own is in (a walk still in
// one gives it back at its end).
void visit_slots_keep_begin();
void visit_slots_keep_end();
// Counts a keep on the calling thread for its lifetime.
struct visit_slots_keep_scope {
  visit_slots_keep_scope() { visit_slots_keep_begin(); }
  ~visit_slots_keep_scope() { visit_slots_keep_end(); }
  visit_slots_keep_scope(const visit_slots_keep_scope&) = delete;
  visit_slots_keep_scope& operator=(const visit_slots_keep_scope&) = delete;
};
