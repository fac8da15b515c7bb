#pragma once
// The quest data the packs hold, each a mashed object loaded in place by
// its resource handler and released when its pack unloads:
//   quest_descriptions (type 57, ".JSON_QUESTDESC"): the quests of one group;
//   quest_list (type 58, ".JSON_QUESTLIST"): the single list "quests" tying
//     the groups, the givers, the availability records, the collectible
//     positions and the combat reward records together;
//   environment_progression (type 71, ".JSON_ENVIRONMENTPROGRESSION").
// The quest manager reads what they hold; nothing here is range-checked
// beyond what the reader needs to stay inside the block.

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "resources/mash/mash_string_array.h"
#include "resources/mash/mash_vector.h"
#include "resources/packs/pack_format.h"
#include "world/missions/quests/quest_giver_record.h"

struct mash_info;
struct state_condition;

inline constexpr uint32_t quest_descriptions_resource_type = 57;      // JSON_QUESTDESC
inline constexpr uint32_t quest_list_resource_type = 58;              // JSON_QUESTLIST
inline constexpr uint32_t environment_progression_resource_type = 71;  // JSON_ENVIRONMENTPROGRESSION

// One objective of a quest: 32 bytes behind its presence byte, then its
// name and text.
struct quest_objective {
  int32_t kind;
  mString name;
  int32_t target;
  mString text;
};
static_assert(sizeof(quest_objective) == 32);
static_assert(offsetof(quest_objective, name) == 0x04);
static_assert(offsetof(quest_objective, target) == 0x10);
static_assert(offsetof(quest_objective, text) == 0x14);

// One quest: 276 bytes as stored. Its variable data, in order: the texts of
// name, giver, turn_in_giver, title, start_text; ask_lines; accept_text,
// decline_text; turn_in_lines; reminder_text, restart_quest; spawn_tables;
// reminder_giver; reminder_lines; per objective slot a presence byte and
// the objective; last the condition's presence byte and tree.
struct quest_descriptor {
  mString name;
  mString giver;
  mString turn_in_giver;
  mString title;
  mString start_text;
  mash_string_array ask_lines;
  mString accept_text;
  mString decline_text;
  mash_string_array turn_in_lines;
  mString reminder_text;
  float reminder_interval;  // -1: no reminder
  int32_t kind;
  uint8_t announce_counts;
  uint8_t notify;
  uint8_t pad_92[2];
  int32_t reset_event;
  mString restart_quest;
  int32_t act;  // a group's act other than 0 overrides it at load
  mash_string_array spawn_tables;
  float time_limit;
  quest_objective* objectives[4];
  float reward_factors[2];  // shown by the mission result screen
  float rpg_reward;
  float alignment_reward;
  int32_t achievement;
  uint8_t sequential;
  uint8_t once_per_entity;
  uint8_t texts_localized;  // 0 in the file; set once the texts are localised
  uint8_t ask_style;
  uint8_t turn_in_style;
  uint8_t pad_e9[3];
  mString reminder_giver;
  mash_string_array reminder_lines;
  uint8_t reminder_style;
  uint8_t pad_10d[3];
  state_condition* condition;  // null: none

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  // Texts, line arrays, objectives and the condition released in place.
  void release_members();
};
static_assert(sizeof(quest_descriptor) == 276);
static_assert(offsetof(quest_descriptor, giver) == 0x00C);
static_assert(offsetof(quest_descriptor, turn_in_giver) == 0x018);
static_assert(offsetof(quest_descriptor, title) == 0x024);
static_assert(offsetof(quest_descriptor, start_text) == 0x030);
static_assert(offsetof(quest_descriptor, ask_lines) == 0x03C);
static_assert(offsetof(quest_descriptor, accept_text) == 0x050);
static_assert(offsetof(quest_descriptor, decline_text) == 0x05C);
static_assert(offsetof(quest_descriptor, turn_in_lines) == 0x068);
static_assert(offsetof(quest_descriptor, reminder_text) == 0x07C);
static_assert(offsetof(quest_descriptor, reminder_interval) == 0x088);
static_assert(offsetof(quest_descriptor, kind) == 0x08C);
static_assert(offsetof(quest_descriptor, announce_counts) == 0x090);
static_assert(offsetof(quest_descriptor, notify) == 0x091);
static_assert(offsetof(quest_descriptor, reset_event) == 0x094);
static_assert(offsetof(quest_descriptor, restart_quest) == 0x098);
static_assert(offsetof(quest_descriptor, act) == 0x0A4);
static_assert(offsetof(quest_descriptor, spawn_tables) == 0x0A8);
static_assert(offsetof(quest_descriptor, time_limit) == 0x0BC);
static_assert(offsetof(quest_descriptor, objectives) == 0x0C0);
static_assert(offsetof(quest_descriptor, reward_factors) == 0x0D0);
static_assert(offsetof(quest_descriptor, rpg_reward) == 0x0D8);
static_assert(offsetof(quest_descriptor, alignment_reward) == 0x0DC);
static_assert(offsetof(quest_descriptor, achievement) == 0x0E0);
static_assert(offsetof(quest_descriptor, sequential) == 0x0E4);
static_assert(offsetof(quest_descriptor, once_per_entity) == 0x0E5);
static_assert(offsetof(quest_descriptor, texts_localized) == 0x0E6);
static_assert(offsetof(quest_descriptor, ask_style) == 0x0E7);
static_assert(offsetof(quest_descriptor, turn_in_style) == 0x0E8);
static_assert(offsetof(quest_descriptor, reminder_giver) == 0x0EC);
static_assert(offsetof(quest_descriptor, reminder_lines) == 0x0F8);
static_assert(offsetof(quest_descriptor, reminder_style) == 0x10C);
static_assert(offsetof(quest_descriptor, condition) == 0x110);

struct quest_descriptions {
  uint32_t name_word;  // 0 after loading; the handler then writes the name
  int32_t act;         // 0: any act
  mash_record_vector<quest_descriptor> quests;

  void unmash(mash_info& info, void* owner, uint32_t section);
  // Word 0 cleared, strings counted, and a group act other than 0 written
  // into each of its quests.
  void post_unmash();
  void release_members();
};
static_assert(sizeof(quest_descriptions) == 28);
static_assert(offsetof(quest_descriptions, quests) == 8);

// Replaces the condition of the quest it names (the quest manager's step).
struct quest_availability_record {
  mString label;
  mString quest_name;
  mString third;
  state_condition* condition;  // behind its presence byte
};
static_assert(sizeof(quest_availability_record) == 40);
static_assert(offsetof(quest_availability_record, condition) == 36);

// A group: the quest_descriptions of that name, found at load.
struct quest_group_reference {
  uint32_t name_hash;
  quest_descriptions* descriptions;  // null when the pack holds none
};
static_assert(sizeof(quest_group_reference) == 8);

// 36 bytes that begin with a name; the rest is its users' and kept as
// stored.
struct quest_combat_reward_record {
  mString name;
  uint32_t words[6];
};
static_assert(sizeof(quest_combat_reward_record) == 36);

struct quest_list {
  uint32_t name_word;  // 0 after loading; the handler then writes the name
  mash_record_vector<quest_availability_record> availability;  // 0x04
  // 0x18: the group vector takes 16 bytes of a 20-byte slot; the last word
  // is kept as stored.
  mash_vector<quest_group_reference> groups;
  uint32_t groups_tail;
  mash_record_vector<quest_giver_descriptor> givers;              // 0x2C
  mash_vector<vector3d> collectibles;                             // 0x40
  mash_record_vector<quest_combat_reward_record> combat_rewards;  // 0x50

  void unmash(mash_info& info, void* owner, uint32_t section);
  // Word 0 cleared, strings counted, the groups found by name (type 57).
  void post_unmash();
  // Givers, groups, availability records, collectible positions, combat
  // reward records, each last to first.
  void release_members();
};
static_assert(sizeof(quest_list) == 100);
static_assert(offsetof(quest_list, availability) == 0x04);
static_assert(offsetof(quest_list, groups) == 0x18);
static_assert(offsetof(quest_list, givers) == 0x2C);
static_assert(offsetof(quest_list, collectibles) == 0x40);
static_assert(offsetof(quest_list, combat_rewards) == 0x50);

struct environment_progression_record {
  mString first_name;
  mString second_name;
  uint32_t words[2];
  state_condition* condition;  // behind its presence byte
};
static_assert(sizeof(environment_progression_record) == 36);
static_assert(offsetof(environment_progression_record, condition) == 0x20);

struct environment_progression {
  uint32_t name_word;
  mash_record_vector<environment_progression_record> records;

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(environment_progression) == 24);

// The three handlers in the resource handler table.
void install_quest_resource_handlers();
// The classes the quest data holds (the giver locations) in the registry.
void bind_quest_mash_classes();
