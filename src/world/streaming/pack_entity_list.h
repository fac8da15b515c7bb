#pragma once
// The entities a loaded pack created, destroyed one by one under the
// streaming budget when the pack unloads. Each pack slot holds a
// pack_entity_list (resources/packs/partitions/resource_pack_slot.h) whose list is a
// vector of entity pointers taken from the world's pool of such lists;
// destroyed entries become null.

#include <cstdint>
#include <vector>

#include "world/world_game.h"
#include "core/locks/recursive_lock.h"

class entity_base;
class resource_pack_slot;
class worldly_pack_slot;
struct pack_entity_list;
struct time_budget;

using pack_entity_vector = std::vector<entity_base*>;

// The world's pool of entity lists, under its lock. Its first list is the
// world's own (entities of no pack) and is never destroyed by a pack.
// TODO(world): the pool belongs with the world object and its recursive
// lock, but what else that lock guards is not known, so the pool keeps a
// lock of its own here, below the world object.
struct pack_entity_list_pool {
  recursive_lock lock = {};
  std::vector<pack_entity_vector*> lists;

  // The position of a list, or -1.
  int32_t find(const pack_entity_vector* list) const;
};
pack_entity_list_pool& world_pack_entity_lists();

// What it asks of the game is world_game's (world/world_game.h).

// A new list in the world's pool (the pack slot's take_list service).
void* pack_entity_list_take(worldly_pack_slot* slot);
// Files an entity the pack created in its list.
void pack_entity_list_add(void* list, entity_base* e);
// Empties every entry of the entity in the lists of the world's pool: code
// that destroys a filed entity before its pack unloads calls it first, so
// the unload walk does not destroy the entity a second time.
void pack_entity_list_forget(entity_base* e);

// The budgeted destruction (the pack slot's step service): true when out of
// time (the next call continues where this one stopped), false when every
// entry is done; the list then leaves the world's pool and the slot's
// pointer is cleared.
bool pack_entity_list_step(pack_entity_list* list, worldly_pack_slot* slot, time_budget* timer);
