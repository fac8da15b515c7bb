#pragma once
// The slot table behind the tracker handles. A handle's low bits (handle &
// mask) select its slot, and the slot matches only while it stores exactly
// that handle: each allocation adds a generation step, and a release clears
// the slot-size bit, so a handle kept after its tracker went finds nothing
// even once the slot holds a newer tracker. A slot index at or above the
// capacity (a handle made up by a script, say with a low byte of 192 to
// 255 in a table of 192) matches nothing either.

#include <cstdint>

#include "core/locks/recursive_lock.h"

class entity_tracker;

class tracker_handle_pool {
 public:
  static constexpr int32_t cache_room = 8;

  struct slot {
    uint32_t handle;
    entity_tracker* tracker;
  };

  // Every slot holds its own index, nothing is used and the free cache
  // holds the slots 0 to 7.
  explicit tracker_handle_pool(int32_t capacity);
  ~tracker_handle_pool();
  tracker_handle_pool(const tracker_handle_pool&) = delete;
  tracker_handle_pool& operator=(const tracker_handle_pool&) = delete;

  // The capacity itself when it is a power of two other than 1, else the
  // next power of two above it (1 gives 2, 192 gives 256).
  static uint32_t slot_size_for(int32_t capacity);

  // Back to the construction's state; the trackers the slots held are
  // forgotten, not deleted.
  void reset();
  // A new handle for the tracker, or 0 when every slot is used.
  uint32_t acquire(entity_tracker* tracker);
  // The tracker of a live handle, else null (handle 0 without the lock).
  entity_tracker* lookup(uint32_t handle);
  // Frees the slot of a live handle and hands back its tracker for the
  // caller to delete; null, and nothing freed, for any other handle.
  entity_tracker* release(uint32_t handle);
  // Whether the slot of that index holds a live handle.
  bool in_use(int32_t index) const { return (slots[index].handle & slot_size) != 0; }
  // Adds the free slots from index 0 upwards to the free cache until it
  // holds eight, never looking past the capacity. The reset and a creation
  // that finds the cache empty call it on an empty cache, so it never adds
  // a slot the cache already holds.
  void refill_free_cache();

  // The pool's lock. Script threads change trackers under it while the main
  // thread updates them, and the UI's lock is only ever taken inside it:
  // entering it while holding the UI lock (and not it) is reported and
  // counted.
  struct guard {
    explicit guard(tracker_handle_pool& p);
    ~guard();
    guard(const guard&) = delete;
    guard& operator=(const guard&) = delete;
    tracker_handle_pool& pool;
  };
  static inline int32_t lock_order_faults = 0;

  uint32_t mask;
  uint32_t double_slot_size;
  uint32_t slot_size;
  slot* slots;
  int32_t used_count;
  int32_t capacity;
  int32_t free_cache[cache_room];
  int32_t free_count;
  recursive_lock lock{};
};
