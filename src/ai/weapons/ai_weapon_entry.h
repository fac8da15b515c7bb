#pragma once
// One weapon an AI actor can carry (128 bytes in the loaded data), and the
// fix-up of a loaded vector of them.

#include <cstddef>
#include <cstdint>

#include "ai/weapons/ai_weapon_interfaces.h"
#include "resources/mash/mash_ptr_vector.h"

// eAIWeaponState: an entry stores 0-3; the queries derive 6 and 7; 8 is the
// scripts' answer for a weapon the actor lacks.
enum ai_weapon_state : uint32_t {
  _AI_WEAPON_HOLSTERED = 0,
  _AI_WEAPON_DRAWN = 1,
  _AI_WEAPON_DRAWING = 2,
  _AI_WEAPON_HOLSTERING = 3,
  _AI_WEAPON_RELOADING = 4,
  _AI_WEAPON_COCKING = 5,
  _AI_WEAPON_INVALID = 6,
  _AI_WEAPON_DISCONNECT = 7,
  _AI_NUM_WEAPON_STATES = 8,
};

// Entry flags (the description's sixth word).
namespace ai_weapon_entry_flag {
inline constexpr uint32_t hidden = 1u << 16;
inline constexpr uint32_t always_enabled = 1u << 28;
inline constexpr uint32_t sticky = 1u << 29;  // equipped at start, and kept in its hand
inline constexpr uint32_t equip_at_start = 1u << 30;
inline constexpr uint32_t enabled_at_start = 1u << 31;
}  // namespace ai_weapon_entry_flag

inline constexpr uint32_t ai_weapon_hand_count = 2;
inline constexpr uint32_t ai_weapon_category_count = 4;

struct ai_weapon_entry {
  uint32_t entity;    // the spawned weapon entity; 0 before it is spawned
  uint32_t hand;      // 0 right, 1 left
  uint32_t category;  // 0-3: its list in the hand, and its fire type when fired as it is
  uint32_t state;     // ai_weapon_state 0-3
  uint32_t words[2];  // not read by the AI
  uint32_t description[weapon_description_words];
  uint8_t enabled;
  uint8_t owned;  // made at run time: freed when it leaves its list
  uint8_t pad[2];

  uint32_t template_name() const { return description[0]; }
  uint32_t weapon_name() const { return description[2]; }
  uint32_t entry_flags() const { return description[5]; }
  bool has_flag(uint32_t bit) const { return (description[5] & bit) != 0; }

  // The pointer vector asks its elements to release their members; an
  // entry has none.
  void release_members() {}
};
static_assert(sizeof(ai_weapon_entry) == 128);
static_assert(offsetof(ai_weapon_entry, description) == 24);
static_assert(offsetof(ai_weapon_entry, enabled) == 124);
static_assert(offsetof(ai_weapon_entry, owned) == 125);

using ai_weapon_entry_vector = mash_ptr_vector<ai_weapon_entry>;

// Fixes up a loaded entry vector: its count stays as loaded; behind it, each
// start rounded up to 4, lie the count entry pointers and then the entries.
// Each pointer is set to its entry and the in-place extent runs to the end
// of the last entry; an empty vector gets null data. Entries with a hand
// other than 0 or 1 or a category above 3 are dropped from the vector with
// a report (they would index past the hand and category tables). False when
// the bytes run out (a fault is recorded in `info`, the vector is left
// empty).
bool ai_weapon_entries_unmash(ai_weapon_entry_vector& v, mash_info& info, uint32_t section);
