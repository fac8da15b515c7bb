#pragma once
// Query slots of entity searches. Searches walk spatial structures on any
// thread and can meet one entity several times; each entity carries one
// visited stamp per slot (entity::visited_stamps), and a search that holds a
// slot counts an entity as visited when its stamp for the slot equals the
// slot's. Acquiring a slot advances its stamp, so no search ever clears
// marks, and up to five searches mark entities at once.

#include <cstdint>

#include "core/locks/recursive_lock.h"

class entity;

inline constexpr uint32_t entity_query_slot_count = 5;

// Takes a slot: the one with the fewest users among those without a big
// holder (slot 0 when all have one). A big acquisition also holds the
// process-wide big-holder lock, so one big search runs at a time. The
// slot's lock is held until the release. The slots follow the scheme of the
// collision world's traversal slots (core/locks/visit_slots.h), with 32-bit
// stamps.
uint32_t entity_query_buffer_acquire(bool big);
void entity_query_buffer_release(uint32_t index, bool big);

// The slot's current stamp (for tests and checks).
uint32_t entity_query_slot_stamp(uint32_t index);
// Sets a slot's stamp (tests of the wrap).
void entity_query_slot_set_stamp(uint32_t index, uint32_t stamp);
// Acquisitions in flight.
uint32_t entity_query_in_flight();

// Marks the entity visited in the slot's current query; false when it was
// already.
bool entity_query_visit(entity* e, uint32_t slot);

// The lock the script functions that collect entities in a radius hold
// around their whole search, with its search-in-progress byte.
void entity_search_lock_acquire();
void entity_search_lock_release();
bool entity_search_in_progress();
