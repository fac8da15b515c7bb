#pragma once
// A quest giver as the quest list describes it (quest_giver_descriptor, an
// element of the list's giver vector, mashed in place) and its run-time
// record: the location chosen for it, whether it may be in the world, its
// entity while it has one and its last known position. The spawn table
// selection keeps the records and chooses from them the nearest giver,
// whose pack the region pack manager brings in.
//
// The quest manager answers whether a giver offers a quest and unregisters
// a giver entity that goes; the giver's record makes the entity and the
// world destroys it.

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "entity/handles/entity_handle.h"
#include "resources/mash/mash_ptr_vector.h"
#include "world/missions/quests/quest_giver_location.h"

class entity;
struct mash_info;
struct quest_giver_record;

// 156 bytes as stored. After it in the mashed form: the location vector's
// count, its slots and each location (polymorphic, behind 0xA1 fill), then
// the texts of name, display_name, text_a, text_b, conversation,
// intro_text, greeting_text, hero_goodbye_text and giver_goodbye_text.
struct quest_giver_descriptor {
  // The locations in authoring order; the last one whose condition holds
  // is the giver's.
  mash_ptr_vector<quest_giver_location_item> locations{};
  mString name;          // the giver's key: quests and the spawner name it so
  mString display_name;  // localisation key (localised in place at load)
  // Spawned only while it offers a quest, and never the nearest giver.
  uint8_t special = 0;
  uint8_t pad_2d[3] = {};
  mString text_a;
  mString text_b;
  mString conversation;  // attached to a new giver entity when not empty
  uint32_t map_icon = 0;
  mString intro_text;
  mString greeting_text;
  mString hero_goodbye_text;
  mString giver_goodbye_text;
  vector3d marker_offset{0.0f, 0.0f, 0.0f};
  void* marker_record = nullptr;         // run time: the giver's marker
  quest_giver_record* record = nullptr;  // run time: the giver's record

  // The locations (refused: a class the registry does not hold, or one whose
  // size is below the location base's), then the nine texts.
  void unmash(mash_info& info, void* owner, uint32_t section);
  // Live strings counted, the locations' after-load steps run; the two
  // run-time words cleared.
  void post_unmash();
  // The giver's record taken out of the selection (its location released
  // first), the locations released last to first, the texts destroyed.
  void release_members();
};
static_assert(sizeof(quest_giver_descriptor) == 156);
static_assert(offsetof(quest_giver_descriptor, name) == 0x14);
static_assert(offsetof(quest_giver_descriptor, display_name) == 0x20);
static_assert(offsetof(quest_giver_descriptor, special) == 0x2C);
static_assert(offsetof(quest_giver_descriptor, text_a) == 0x30);
static_assert(offsetof(quest_giver_descriptor, conversation) == 0x48);
static_assert(offsetof(quest_giver_descriptor, map_icon) == 0x54);
static_assert(offsetof(quest_giver_descriptor, intro_text) == 0x58);
static_assert(offsetof(quest_giver_descriptor, giver_goodbye_text) == 0x7C);
static_assert(offsetof(quest_giver_descriptor, marker_offset) == 0x88);
static_assert(offsetof(quest_giver_descriptor, marker_record) == 0x94);
static_assert(offsetof(quest_giver_descriptor, record) == 0x98);

struct quest_giver_record {
  quest_giver_location_item* location = nullptr;
  uint8_t present = 1;
  // The giver's entity by handle, resolved at each use: an entity that went
  // without the record hearing of it counts as none.
  entity_handle giver_handle = 0;
  quest_giver_descriptor* entry = nullptr;
  vector3d cached_position{0.0f, 0.0f, 0.0f};

  // A record for the descriptor with its first location chosen, listed in
  // the spawn table selection and stored in the descriptor. Null without a
  // spawn table manager (nothing would own it).
  static quest_giver_record* create(quest_giver_descriptor* entry);

  // The entity behind the handle, or null (none, or gone).
  entity* giver_entity() const;
  // Keeps the entity's handle (null: none).
  void set_giver_entity(entity* e);

  // The last location of the descriptor whose condition holds; on a change
  // the old one is released and the new one applied, and the position is
  // taken from it (none: no location, the old position kept). The same
  // winner changes nothing.
  void choose_location();
  // The entity's world position (kept as the cached one) or, without an
  // entity, the cached position.
  vector3d get_position();
  // The way the giver faces: its entity's forward axis (the cached
  // position refreshed on the way), else its location's facing, else
  // (1, 0, 0).
  vector3d get_facing();
  // For a record with a location and no entity: the giver's entity made
  // from the template of its name (the trailing '*' of a name asking for a
  // unique one left off; its pack's, while the pack is resident) with the
  // name as its id (a unique one for '*'), placed at the cached position
  // facing the location's way, kept, the location applied to it, registered
  // as a quest giver (auto-accepting for a special giver) and given the
  // giver's conversation. A template that is missing is reported and no
  // giver appears.
  void spawn_entity();
  // The giver's entity goes: unregistered from the quest manager's giver
  // entities, then destroyed through the world.
  void despawn_entity();
};

// Whether the giver of the descriptor has a quest on offer: the installed
// answer's (the quest manager's, installed with it), false while none is.
bool quest_giver_offers_quest(const quest_giver_descriptor* entry);
using quest_giver_offer_test = bool (*)(const quest_giver_descriptor* entry);
void quest_giver_set_offer_test(quest_giver_offer_test test);
