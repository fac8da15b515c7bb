#pragma once
// Where the hero's states, the damage path, the rewards, the combos and the
// world's explosions tell the quest manager (above them all) what happened:
// one table, one member per kind of report, installed by the quests' link in
// the app (app/story_links/quest_link.h). Each default records its call in
// the call log ("engine" channel) and tells nobody.

#include <cstdint>

#include "core/base/service_table.h"

class entity_base;

struct quest_event_sink_services {
  // A quest event of that number with that name (the guard's counter raises
  // 31 with an empty name).
  void (*quest_event)(int32_t number, const char* name);
  // A quest event of that kind and name about the entity (a handle; 0 for
  // none): the pole swing's (22 a horizontal pole, 23 another, then 21, with
  // an empty name and the pole's entity), and a fatal landing of a thrown
  // enemy ("ROOF_THROW_KILL").
  void (*quest_entity_event)(int32_t kind, const char* name, uint32_t entity);
  // A game event: 3 a combat ended, 4 the hero was hit, 2 a combo finished.
  // TODO(world): quest_manager::on_game_event (2 combo finished, 27-30
  // experience by kind at a kill).
  void (*quest_game_event)(int32_t event);
  // A game event about an entity (5: a vehicle exploded, about the vehicle).
  void (*quest_game_event_about)(int32_t event, entity_base* about);
};
extern service_table<quest_event_sink_services> quest_event_sink;
