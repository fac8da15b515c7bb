#pragma once
// A quest giver's run-time record: the location chosen for it, whether it
// may be in the world, its entity while it has one and its last known
// position. The spawn table selection keeps the records and chooses from
// them the nearest giver, whose pack the region pack manager brings in.
//
// TODO(world): the quest list's giver descriptors and the records' making
// belong to the quest manager (the quest issue), which completes these in
// place: the descriptor then takes the quest list's 156-byte layout, the
// location's apply and release steps run on a change of location, the
// offer test asks the quest manager and the entity is made and destroyed
// through the giver spawner and the world. Until then the descriptor holds
// only what the spawn side reads, and its callers fill it.

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"

class entity;
class quest_giver_location_item;
struct quest_giver_record;

struct quest_giver_descriptor {
  // The locations in authoring order; the last one whose condition holds
  // is the giver's.
  std::vector<quest_giver_location_item*> locations;
  mString name;
  // Spawned only while it offers a quest, and never the nearest giver.
  uint8_t special = 0;
  // TODO(world): the quest manager's answer (a quest of the giver is on
  // offer); until it exists its callers set it.
  uint8_t offers_quest = 0;
  quest_giver_record* record = nullptr;
};

struct quest_giver_record {
  quest_giver_location_item* location = nullptr;
  uint8_t present = 1;
  entity* giver_entity = nullptr;
  quest_giver_descriptor* entry = nullptr;
  vector3d cached_position{0.0f, 0.0f, 0.0f};

  // The last location of the descriptor whose condition holds (none: no
  // location, the old position kept); the same winner changes nothing.
  void choose_location();
  // The entity's world position (kept as the cached one) or, without an
  // entity, the cached position.
  vector3d get_position();
  // The way the giver faces: its entity's forward axis (the cached
  // position refreshed on the way), else its location's facing, else
  // (1, 0, 0).
  vector3d get_facing();
  // The giver's entity is made at its location. TODO(world): the giver
  // spawner; until it exists the request is recorded and nothing is made.
  void spawn_entity();
  // The giver's entity goes. TODO(world): unregistered from the quest
  // manager and destroyed through the world; until then it is forgotten.
  void despawn_entity();
};

// Whether the giver of the descriptor has a quest on offer.
bool quest_giver_offers_quest(const quest_giver_descriptor* entry);
