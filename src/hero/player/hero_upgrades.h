#pragma once
// The hero's upgrades: the process-wide upgrade store (the world's upgrade
// manager) as the hero's interface reaches it, the level table that gives
// the hero a plausible set of moves for a point in the story, and the web
// damage factor that the power upgrades raise.
//
// The store sits above this area: the app installs its answers in
// `hero_world` (hero/interface/hero_world.h) at start-up. Without it every default records its call in the call log
// ("engine" channel) and answers as an empty store: no upgrades, no index,
// no cost, no change, nothing purchased, no progress.

#include <cstdint>

#include "hero/interface/hero_world.h"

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
