#pragma once
// Quest givers in conversation. A giver entity that a script or the giver
// spawner registers gets a trigger sphere of radius 2.0; while the hero
// stands inside, a button prompt shows and the light-melee command is off,
// so SQUARE_PRESSED (raised by the script control watchers) opens the
// giver's conversation instead of a punch. The conversation is built from
// the giver's descriptor and from every quest the giver offers, takes back
// or reminds about; the conversation menu plays it and sends its accept and
// turn-in choices back here. The quest manager owns one of these (`talk`).
//
// The trigger sphere belongs to the world objects and the prompt, the
// controller-button event source and the conversation menu to the ui, both
// above this library: they are reached through mission_game,
// whose defaults record the calls and answer as a game without them would;
// the app installs the game's answers (app/story_links/quest_link.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "entity/handles/entity_handle.h"
#include "resources/packs/pack_format.h"

class entity;
class quest_manager;
struct mash_info;
struct quest_descriptor;
struct quest_giver_descriptor;

inline constexpr uint32_t quest_conversation_resource_type = 59;  // JSON_CONVERSATION

// The conversation record (type 59) is the ui's (`conversation`, loaded by
// its handler); the quest side sits below the ui and reads only the fixed
// part's speaker word and condition entries through this view, laid out
// exactly as the record is. It never writes into it: the record's vectors
// carry the extents its release depends on.
struct quest_conversation_record_entry {
  uint32_t condition_kind;
  mString parameter;
};
static_assert(sizeof(quest_conversation_record_entry) == 16);
static_assert(offsetof(quest_conversation_record_entry, parameter) == 4);

struct quest_conversation_record {
  uint32_t name_hash;
  uint32_t speaker;            // the source id a quest conversation copies
  uint32_t side1_speakers[5];  // a 20-byte vector slot the quest side skips
  mash_record_vector<const quest_conversation_record_entry> entries;
  uint32_t lines[5];           // a 20-byte vector slot the quest side skips
};
static_assert(sizeof(quest_conversation_record) == 68);
static_assert(offsetof(quest_conversation_record, speaker) == 4);
static_assert(offsetof(quest_conversation_record, entries) == 28);
static_assert(offsetof(quest_conversation_record, lines) == 48);

// The loaded record of that name in the current resource context, or null.
const quest_conversation_record* find_quest_conversation_record(const char* name);

// One line of a conversation as the menu plays it.
struct quest_conversation_item {
  std::string label;
  std::string line;
  int32_t sequence = 0;
  std::string event;  // the quest name of accept and turn-in items
  int32_t action = 0;
  int32_t kind = 0;
  std::string quest;  // the quest name on the first line of a quest's block
  int32_t style = 0;

  // Actions and kinds the quest side sets.
  static constexpr int32_t action_accept = 1;
  static constexpr int32_t action_turn_in = 2;
  static constexpr int32_t action_decline = 4;
  static constexpr int32_t action_end = 5;
  static constexpr int32_t action_hero_goodbye = 8;
  static constexpr int32_t kind_offer = 3;
  static constexpr int32_t kind_reminder = 4;
  static constexpr int32_t kind_turn_in = 5;
  static constexpr int32_t kind_introduction = 7;
};

struct quest_conversation {
  struct offer {
    uint32_t kind = 1;
    std::string quest;
  };
  // One condition entry of the record, copied.
  struct entry {
    uint32_t condition_kind = 0;
    std::string parameter;
    bool operator==(const entry&) const = default;
  };
  uint32_t source_id = 0;
  std::vector<entry> extra_lines;  // the record's entries
  std::vector<offer> offers;
  std::vector<quest_conversation_item> items;  // in play order
  uint8_t owned = 0;        // built here: the quest side deletes it
  // Set by the attaching call, read by the menu. The flag a script attaches
  // a conversation with is kept here, never in the record's bytes.
  uint8_t caller_flag = 0;
};

// One registered giver entity. The entity is kept by handle and resolved
// at each use, so an entity destroyed without unregistering counts as none.
struct quest_giver_entity_record {
  entity_handle handle = 0;
  uint32_t trigger = 0;  // the sphere trigger's id, 0 when none
  quest_conversation* conversation = nullptr;
  std::string display_name;
  uint8_t auto_accept = 0;
  uint32_t button = 0;          // the prompt on screen, 0 when none
  uint32_t press_callback = 0;  // the SQUARE_PRESSED callback, 0 when none

  entity* giver() const;
};

// What the givers' talk asks of the world objects, the user interface and
// the game goes through the missions' game table (mission_game,
// mission_manager_hooks.h).

class quest_giver_talk {
 public:
  explicit quest_giver_talk(quest_manager& owner) : qm(owner) {}
  ~quest_giver_talk();
  quest_giver_talk(const quest_giver_talk&) = delete;
  quest_giver_talk& operator=(const quest_giver_talk&) = delete;

  void register_quest_giver_entity(entity* e, uint8_t auto_accept);
  void unregister_quest_giver_entity(entity* e);
  // For every record of the entity: a fresh conversation with that caller
  // flag. The one it replaces is dropped by the menu first and deleted when
  // owned.
  void attach_quest_conversation(entity* e, const char* name, uint8_t flag);
  quest_conversation* build_quest_conversation(entity* e, const char* name);

  void accept_from_conversation(const char* quest_name);
  void turn_in_from_conversation(const char* quest_name);
  void accept_all_from_giver(const char* giver_name);
  // Whether the giver had been met before; it is met from now on.
  bool mark_giver_met(const char* giver_name);
  void set_conversation_entity(entity* e);
  void end_conversation();

  void on_giver_enter(quest_giver_entity_record* record);
  void on_giver_leave(quest_giver_entity_record* record);
  void on_talk_pressed(quest_giver_entity_record* record);
  // Registered givers that stand still turn towards the hero.
  void face_hero_frame();

  // Every record unregistered.
  void clear();

  // The first record of the entity, or null.
  quest_giver_entity_record* find_record(entity* e) const;
  std::vector<std::unique_ptr<quest_giver_entity_record>> giver_entities;
  entity_handle conversation_partner = 0;

 private:
  const quest_giver_descriptor* giver_for(entity* e) const;
  void release(quest_giver_entity_record& record);
  void discard_conversation(quest_giver_entity_record& record);

  quest_manager& qm;
};
