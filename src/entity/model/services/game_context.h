// The questions every area asks of the running game: who the hero is, which
// camera renders, whether the game is paused, the world's clock and frame.
// They are asked here, of one table the app installs at start-up, rather
// than through a member of each area's own table; until then (and in tests
// that install nothing) the defaults answer as a process with no game would:
// no hero, no camera, not paused, no clock, frame 0.
#pragma once

#include <cstdint>

#include "core/base/service_table.h"

class entity_base;
struct world_clock;

struct game_context_services {
  entity_base* (*hero)();         // the world's hero; null before he is made
  entity_base* (*camera)();       // the game's current camera, the one that renders
  bool (*paused)();               // the game's pause flag
  const world_clock* (*clock)();  // the world's clock; null without a world
  uint32_t (*frame)();            // the world's current frame (event raise stamps)
};

extern service_table<game_context_services> game_context;
