#pragma once
// The pool machinery under the typed allocations of phys_world.h.

#include <cstdint>

#include "physics/engine/phys_world.h"

// places[k] = k, slots[k] = the k-th record, nothing in use.
void phys_pool_reset(phys_pool& pool, uint32_t record_size);
// The next free record, or null when the pool is full.
void* phys_pool_take(phys_pool& pool);
// Packed release: the last record in use moves into the released one's slot.
// A record already free, or null, is left alone.
void phys_pool_release(phys_pool& pool, void* record, uint32_t record_size);
// Whether the record is in use in the pool.
bool phys_pool_in_use(const phys_pool& pool, const void* record, uint32_t record_size);
