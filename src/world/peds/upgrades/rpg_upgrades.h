#pragma once
// The hero's purchasable upgrades as they load: the "global_upgrades"
// resource (type 67) holds every upgrade record and the collectible level
// thresholds. The records are used where they lie; the upgrade store
// (upgrade_manager.h) keeps pointers into them and their states live in the
// records themselves.

#include <cstddef>
#include <cstdint>

#include "core/strings/mstring.h"
#include "resources/mash/mash_vector.h"
#include "resources/packs/pack_format.h"

struct mash_info;

// One upgrade, 176 bytes as stored.
struct rpg_upgrade {
  mString name;  // its string_hash is the upgrade's id for lookups by name
  mString display_text_1;
  mString display_text_2;
  mString display_text_3;
  mString red_text;    // shown for a red-suit upgrade
  mString black_text;  // shown for a black-suit upgrade
  int32_t kind;        // 0 red suit, 1 black suit, 2 either suit, 3 collectible-level reward
  int32_t node_slot;   // where the upgrade node widget puts it
  float cost;          // in orbs; 0 is free
  int32_t track_order;   // ascending within its suit's purchase track
  int32_t reward_level;  // kind 3: the collectible level that grants it
  mash_vector<int32_t> prerequisites;  // indices in the store's upgrade list
  mString required_quest;              // empty: none
  uint8_t unread_120[24];
  uint8_t tree_flag;
  uint8_t pad_145[3];
  int32_t tree_link;  // -1 when absent
  int32_t text_word;  // the text preparation's own word
  uint8_t texts_prepared;
  uint8_t pad_157[3];
  int32_t state;  // 0 locked, 1 available, 2 temporarily purchased, 3 purchased
  int32_t list_index;  // position in the store list that holds it
  int32_t previous_state;
  uint8_t is_new;  // turned available from locked and not yet shown
  uint8_t pad_173[3];

  // The texts, the prerequisite vector and the required quest, fixed up
  // where they lie, in the order the data holds them.
  void unmash(mash_info& info, void* owner, uint32_t section);
  // Counts the seven texts once the walk has succeeded.
  void count_texts();
  // Frees the prerequisites' storage when it lies outside the loaded block
  // and finalises the seven texts.
  void release_members();
};
static_assert(sizeof(rpg_upgrade) == 176);
static_assert(offsetof(rpg_upgrade, name) == 0);
static_assert(offsetof(rpg_upgrade, display_text_1) == 12);
static_assert(offsetof(rpg_upgrade, display_text_2) == 24);
static_assert(offsetof(rpg_upgrade, display_text_3) == 36);
static_assert(offsetof(rpg_upgrade, red_text) == 48);
static_assert(offsetof(rpg_upgrade, black_text) == 60);
static_assert(offsetof(rpg_upgrade, kind) == 72);
static_assert(offsetof(rpg_upgrade, node_slot) == 76);
static_assert(offsetof(rpg_upgrade, cost) == 80);
static_assert(offsetof(rpg_upgrade, track_order) == 84);
static_assert(offsetof(rpg_upgrade, reward_level) == 88);
static_assert(offsetof(rpg_upgrade, prerequisites) == 92);
static_assert(offsetof(rpg_upgrade, required_quest) == 108);
static_assert(offsetof(rpg_upgrade, unread_120) == 120);
static_assert(offsetof(rpg_upgrade, tree_flag) == 144);
static_assert(offsetof(rpg_upgrade, tree_link) == 148);
static_assert(offsetof(rpg_upgrade, text_word) == 152);
static_assert(offsetof(rpg_upgrade, texts_prepared) == 156);
static_assert(offsetof(rpg_upgrade, state) == 160);
static_assert(offsetof(rpg_upgrade, list_index) == 164);
static_assert(offsetof(rpg_upgrade, previous_state) == 168);
static_assert(offsetof(rpg_upgrade, is_new) == 172);

inline constexpr uint32_t rpg_upgrades_resource_type = 67;

// The loaded resource: 40 bytes.
struct rpg_upgrades {
  uint32_t name_hash;                    // 0 after loading; the handler then writes the name
  mash_record_vector<rpg_upgrade> records;  // owns its records
  mash_vector<int32_t> level_thresholds;    // collected counts, ascending

  // The record vector (count, slot array, then each 176-byte record at the
  // next 4-byte boundary with its own members behind it), then the
  // thresholds. A record that does not fit ends the walk with a fault.
  void unmash(mash_info& info, void* owner, uint32_t section);
  // Word 0 cleared, the records' texts counted.
  void post_unmash();
  // The store lets go of the records first when they are its own; then the
  // records from the last to the first (in the block: members released;
  // made at run time: released and freed), the slot array unless in the
  // block, and the thresholds.
  void release_members();
};
static_assert(sizeof(rpg_upgrades) == 40);
static_assert(offsetof(rpg_upgrades, records) == 4);
static_assert(offsetof(rpg_upgrades, level_thresholds) == 24);

// The type 67 handler; the app installs it with the other handlers.
void install_upgrade_resource_handler();
