#include "world/missions/quests/quest_giver_record.h"

#include "core/base/stub_log.h"
#include "entity/model/entity.h"
#include "world/missions/quests/quest_giver_location.h"
#include "world/peds/spawn_tables/state_condition.h"

void quest_giver_record::choose_location() {
  if (entry == nullptr) return;
  quest_giver_location_item* chosen = nullptr;
  // Every condition is tested every time: a later location overrides an
  // earlier one as the story moves on.
  for (quest_giver_location_item* l : entry->locations)
    if (l != nullptr && (l->condition == nullptr || l->condition->evaluate())) chosen = l;
  if (chosen == location) return;
  location = chosen;
  if (location != nullptr) location->location_position(cached_position);
}

vector3d quest_giver_record::get_position() {
  if (giver_entity != nullptr) giver_entity->get_abs_position(cached_position);
  return cached_position;
}

vector3d quest_giver_record::get_facing() {
  if (giver_entity != nullptr && giver_entity->world_po != nullptr) {
    const auto& m = giver_entity->world_po->m;
    cached_position = vector3d(m[3][0], m[3][1], m[3][2]);
    return vector3d(m[2][0], m[2][1], m[2][2]);
  }
  if (location != nullptr) return location->location_facing();
  return vector3d(1.0f, 0.0f, 0.0f);
}

void quest_giver_record::spawn_entity() { stub_call("quest_giver_spawn_entity"); }

void quest_giver_record::despawn_entity() {
  if (giver_entity == nullptr) return;
  stub_call("quest_giver_record::despawn_entity");
  giver_entity = nullptr;
}

bool quest_giver_offers_quest(const quest_giver_descriptor* entry) { return entry != nullptr && entry->offers_quest != 0; }
