#include "app/story_links/trigger_characters_link.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "core/locks/recursive_lock.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "interfaces/player/player_interface.h"
#include "world/objects/triggers/trigger_manager.h"

namespace {

// The actors of both AI-core lists (active, then light), under the AI lock,
// then every traffic vehicle whose handle still resolves. The count goes on
// past the capacity so that the manager can tell how many were left out.
uint32_t gather(entity_base** out, uint32_t capacity) {
  uint32_t count = 0;
  auto put = [&](entity_base* e) {
    if (e == nullptr) return;
    if (count < capacity) out[count] = e;
    ++count;
  };
  {
    recursive_lock_guard hold(ai_global_lock());
    for (uint32_t index : {0u, 1u}) {
      const ai_core_list* list = ai_core_lists(index);
      if (list == nullptr) continue;
      for (const ai_core_link* link = list->head; link != nullptr; link = link->next)
        if (link->core != nullptr) put(link->core->get_actor());
    }
  }
  for (live_vehicle& v : g_live_vehicle_list) {
    entity_base* e = entity_base_from_handle(v.handle);
    if (e == nullptr) continue;
    v.entity = e;
    put(e);
  }
  return count;
}

bool previous_position(entity_base* hero, vector3d* out) {
  const player_interface* pi = hero != nullptr ? player_interface_of(hero) : nullptr;
  if (pi == nullptr) return false;
  *out = pi->last_position;
  return true;
}

}  // namespace

void trigger_character_answers(world_game_services& s) {
  s.gather = gather;
  s.previous_position = previous_position;
}
