/*
 * Destroys the entities a pack created, one list entry at a time, so that an unload can be spread
 * over several calls. Lists are taken from one shared pool, filled by pack_entity_list_add and
 * walked by pack_entity_list_step, which keeps its place in the list's cursor. The pool's lock
 * guards both the pool and the lists' contents, and a list's position in the pool decides whether
 * it may be destroyed: 0 is the world's own, -1 is unknown.
 */
#include "world/streaming/pack_entity_list.h"

#include <algorithm>

#include "entity/actor/actor.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_base.h"
#include "entity/model/services/game_state.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/streaming/time_budget.h"

namespace {

pack_entity_vector* vector_of(const pack_entity_list* list) { return static_cast<pack_entity_vector*>(list->list); }

// One entry, under the world's lock. A list outside the pool, or the
// world's own first list, is left alone, as are empty entries and members
// of a conglomerate (their conglomerate destroys them).
void destroy_entry(pack_entity_vector* entities, uint32_t index) {
  pack_entity_list_pool& pool = world_pack_entity_lists();
  recursive_lock_guard guard(&pool.lock);
  if (pool.find(entities) <= 0) return;
  entity_base*& slot = (*entities)[index];
  entity_base* e = slot;
  if (e == nullptr || (e->flags & entity_base::flag_member) != 0) return;
  // It leaves the world's list first, its delayed destroy with it.
  if (world_entity_list* world = g_game_state.world_entities) world->remove(e);
  // The context is asked for while the actor still exists, and the scope lasts until its
  // destruction has returned.
  resource_pack_slot* context = e->is_actor() ? world_game().actor_context(e) : nullptr;
  resource_context_scope scope(context);
  // Only an entity with the constructed flag is deleted; for others the memory is not this code's
  // to free, so they just release their members.
  if ((e->flags2 & entity_base::flags2_constructed) != 0)
    delete e;
  else
    e->release_members();
  slot = nullptr;
}

}  // namespace

// Actors are the entity model's, below this area: the default reads the
// context an actor keeps, which is the game's answer.
const service_default_declared pack_entity_actor_context_declared{world_game, "actor_context",
                                                                  "the actor keeps its own context"};

int32_t pack_entity_list_pool::find(const pack_entity_vector* list) const {
  auto it = std::find(lists.begin(), lists.end(), list);
  return it == lists.end() ? -1 : static_cast<int32_t>(it - lists.begin());
}

pack_entity_list_pool& world_pack_entity_lists() {
  static pack_entity_list_pool* pool = [] {
    auto* p = new pack_entity_list_pool();
    p->lists.push_back(new pack_entity_vector());  // the world's own
    return p;
  }();
  // Built on the first call and not deleted here, so position 0 is filled before a pack can take a
  // list.
  return *pool;
}


void* pack_entity_list_take(worldly_pack_slot*) {
  pack_entity_list_pool& pool = world_pack_entity_lists();
  recursive_lock_guard guard(&pool.lock);
  auto* list = new pack_entity_vector();
  // Appending puts a pack's list at position 1 or later, which is what lets it be destroyed.
  pool.lists.push_back(list);
  return list;
}

void pack_entity_list_add(void* list, entity_base* e) {
  if (list == nullptr || e == nullptr) return;
  pack_entity_list_pool& pool = world_pack_entity_lists();
  recursive_lock_guard guard(&pool.lock);
  static_cast<pack_entity_vector*>(list)->push_back(e);
}

void pack_entity_list_forget(entity_base* e) {
  if (e == nullptr) return;
  pack_entity_list_pool& pool = world_pack_entity_lists();
  recursive_lock_guard guard(&pool.lock);
  // Entries are nulled, not erased, so the cursor of a half-done walk still points at the right
  // entry.
  for (pack_entity_vector* list : pool.lists)
    std::replace(list->begin(), list->end(), e, static_cast<entity_base*>(nullptr));
}

bool pack_entity_list_step(pack_entity_list* list, worldly_pack_slot*, time_budget* timer) {
  if (list == nullptr || list->state == progress_finished) return false;
  if (list->state == progress_not_started) {
    list->state = progress_running;
    list->cursor = 0;
  }
  pack_entity_vector* entities = vector_of(list);
  while (entities != nullptr && list->cursor < entities->size()) {
    destroy_entry(entities, list->cursor);
    ++list->cursor;
    // Checked after the entry, so even a spent budget moves on by one. Four entries with a spent
    // budget give true four times, then false.
    if (budget_exhausted(timer)) return true;
  }
  if (entities != nullptr) {
    pack_entity_list_pool& pool = world_pack_entity_lists();
    recursive_lock_guard guard(&pool.lock);
    int32_t at = pool.find(entities);
    if (at > 0) {
      pool.lists.erase(pool.lists.begin() + at);
      delete entities;
    }
    list->list = nullptr;
  }
  list->state = progress_finished;
  return false;
}
