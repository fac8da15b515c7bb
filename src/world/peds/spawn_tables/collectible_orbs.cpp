#include "world/peds/spawn_tables/collectible_orbs.h"

#include <algorithm>

#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity.h"
#include "entity/model/services/game_state.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/resource_context.h"
#include "script/events/script_event_raise.h"
#include "world/missions/collectibles.h"
#include "world/missions/quests/quest_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"

namespace {

// The orbs are made from the pack of partition 6, which the collectible
// template comes with.
constexpr uint32_t orb_pack_partition = 6;
// The actor bit an orb is shown with (the second flag word's bit 6).
constexpr uint32_t orb_shown_flag2 = 0x40;

struct orb_candidate {
  uint32_t index;
  float distance_sq;
};

}  // namespace

void create_collectible_orbs(entity* (&orbs)[collectible_orb_count]) {
  const uint32_t name = compute_string_hash("ui_game_collectible");
  recursive_lock_guard system(&resource_system_lock);
  recursive_lock_guard context(&resource_context_lock);
  resource_context_push(resource_partition_first_slot(orb_pack_partition));
  for (entity*& orb : orbs) {
    entity_base* e = world_create_entity_by_name(g_game_state.world_entities, name, 0);
    orb = static_cast<entity*>(e);
    if (orb != nullptr) orb->set_visible(false, false);
  }
  resource_context_pop();
}

void destroy_collectible_orbs(entity* (&orbs)[collectible_orb_count]) {
  for (entity*& orb : orbs) {
    if (orb != nullptr) scene_entity_world().destroy_entity(orb);
    orb = nullptr;
  }
}

void update_collectible_orbs(entity* const (&orbs)[collectible_orb_count], bool disabled) {
  for (entity* orb : orbs)
    if (orb != nullptr) orb->set_visible(false, false);
  if (disabled || g_game_state.cut_scene_playing) return;
  entity* hero = game_hero_entity();
  if (hero == nullptr || g_quest_manager == nullptr) return;
  quest_manager& quests = *g_quest_manager;
  vector3d at;
  hero->get_abs_position(at);

  // The store never lists more than the buffer holds; the bound is kept here
  // too so that a store filled some other way cannot write past it.
  static_assert(quest_manager::max_collectibles == 2160);
  orb_candidate candidates[quest_manager::max_collectibles];
  uint32_t found = 0;
  const uint32_t count = std::min(quests.collectible_count(), quest_manager::max_collectibles);
  for (uint32_t i = 0; i < count; ++i) {
    if (quests.is_collected(i) != 0) continue;
    const vector3d position = quests.get_collectible_positions()[i];
    const float dx = position.x - at.x, dy = position.y - at.y, dz = position.z - at.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (d2 < collectible_pickup_distance_sq) {
      take_collectible(quests, i, 1);
      raise_script_library_event<brisc_sle_ORB_COLLECTED_t>(0, {position});
      continue;
    }
    candidates[found++] = {i, d2};
  }

  const uint32_t shown = std::min(found, collectible_orb_count);
  std::partial_sort(candidates, candidates + shown, candidates + found,
                    [](const orb_candidate& a, const orb_candidate& b) { return a.distance_sq < b.distance_sq; });
  // A candidate is used up by its slot whether or not the slot holds an actor.
  for (uint32_t j = 0; j < shown; ++j) {
    entity* orb = orbs[j];
    if (orb == nullptr || !orb->is_actor()) continue;
    orb->set_abs_position(quests.get_collectible_positions()[candidates[j].index]);
    orb->set_flags2(orb_shown_flag2, true);
    orb->set_visible(true, false);
  }
}
