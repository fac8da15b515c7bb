#pragma once
// What the hero's meters and reflexes ask of the world above the hero: the
// game clock's time scale the reflexes (and the agility test) slow, and
// whether the ally summon manager exists for a behaviour that ends a
// summon. The app installs both at start-up (hero_meters_link.cpp); the
// defaults record the call and answer no summon manager.

#include "core/base/service_table.h"

struct hero_meter_world_services {
  // The game clock's time scale (1.0 normal time).
  void (*set_game_time_scale)(float scale);
  // Whether the ally summon manager exists.
  bool (*summon_manager_exists)();
};
extern service_table<hero_meter_world_services> hero_meter_world;
