#pragma once
// The hero's upgrades: the process-wide upgrade store (the world's upgrade
// manager) as the hero's interface reaches it, the level table that gives
// the hero a plausible set of moves for a point in the story, and the web
// damage factor that the power upgrades raise.
//
// The store sits above this area: the app installs `hero_upgrades` over it
// at start-up. Without it every default records its call in the call log
// ("engine" channel) and answers as an empty store: no upgrades, no index,
// no cost, no change, nothing purchased, no progress.

#include <cstdint>

#include "core/base/service_table.h"

struct hero_upgrade_services {
  int32_t (*count)();
  // The index of the upgrade of that name, or -1.
  int32_t (*get_upgrade_id)(uint32_t name_hash);
  // -1.0 for an index out of range or an empty entry.
  float (*get_upgrade_cost)(int32_t index);
  // False, and nothing changed, for an index out of range or an empty entry.
  bool (*set_upgrade_state)(int32_t index, int32_t state);
  // States 2 (temporarily) and 3; false for a bad index.
  bool (*is_upgrade_purchased)(int32_t index);
  // The share of the collectible levels reached, 0 to 1: the swing speed
  // limits follow it.
  float (*progress_fraction)();
};
extern service_table<hero_upgrade_services> hero_upgrades;

inline constexpr int32_t hero_upgrade_locked = 0;
inline constexpr int32_t hero_upgrade_purchased = 3;
inline constexpr int32_t hero_upgrade_top_level = 5;

// One upgrade of the level table: purchased from its first level on, locked
// below it.
struct hero_upgrade_level_entry {
  const char* name;
  int32_t first_level;  // 1..5
};
inline constexpr uint32_t hero_upgrade_level_entries = 118;
// The table in the order it is applied.
extern const hero_upgrade_level_entry hero_upgrade_level_table[hero_upgrade_level_entries];

// Purchases (state 3) or locks (state 0) one upgrade; the store's answer.
bool set_upgrade_purchased(int32_t upgrade_index, bool purchased);
