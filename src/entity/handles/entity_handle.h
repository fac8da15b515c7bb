// Entity handles: every keld_base is addressed by a 32-bit handle rather than
// by pointer. Low 15 bits = slot index, the rest = generation, raised by
// 0x8000 each time a slot is handed out again. Handles are compared whole.
// Holders resolve the handle at each use; a handle that no longer resolves
// means the object has gone, and most holders then clear what they kept.
#pragma once

#include <cstdint>

#include "core/locks/recursive_lock.h"

class keld_base;

using entity_handle = uint32_t;

constexpr uint32_t entity_handle_index_mask = 0x7fff;
constexpr uint32_t entity_handle_generation_step = 0x8000;
constexpr uint32_t entity_handle_slot_count = 25600;
constexpr uint32_t entity_handle_ring_size = 32;

struct entity_handle_slot {
  keld_base* object;  // null when the slot is free
  uint32_t handle;    // the slot's current handle; its low 15 bits are the slot's index
};
static_assert(sizeof(entity_handle_slot) == 8);

struct entity_handle_table {
  entity_handle_slot* slots;
  // FIFO ring of free slot indices; head = next to take, tail = last written.
  // Empty: head = tail = -1, count 0.
  uint32_t ring[entity_handle_ring_size];
  int16_t head;
  int16_t tail;
  int16_t count;
  recursive_lock lock;
};

// The process-wide table.
extern entity_handle_table g_entity_handle_table;

// Allocates the slot block and resets it. Called once at start-up, before the
// app object exists.
void entity_handle_table_init();
// Every slot free with handle = index (generation 0), the ring empty.
void entity_handle_table_reset();
// Frees the slot block; called at shut-down after the app object is gone.
void entity_handle_table_free();

// Issues a handle for `object`. Returns 0 (no handle) when the table is
// exhausted or not initialised; callers treat 0 as failure.
uint32_t entity_handle_alloc(keld_base* object);
// Retires the handle held in *handle_word (the caller then zeroes its word).
// A handle of 0, or one that no longer names a live slot, is ignored.
void entity_handle_release(const uint32_t* handle_word);
// Pops the free ring, refilling it first when empty. Returns
// entity_handle_slot_count when no slot is free.
uint32_t entity_handle_take_free_index();
// Scans the table from slot 0 for free slots until the ring is full.
void entity_handle_refill_free_ring();

// The resolver: two loads and a compare, no lock.
inline keld_base* entity_from_handle(uint32_t handle) {
  if (handle == 0) return nullptr;
  const entity_handle_slot& slot = g_entity_handle_table.slots[handle & entity_handle_index_mask];
  if (slot.handle != handle) return nullptr;
  return slot.object;
}

inline keld_base* entity_from_handle(const uint32_t* handle) {
  return entity_from_handle(*handle);
}
