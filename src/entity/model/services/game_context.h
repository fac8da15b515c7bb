// The questions every area asks of the running game: who the hero is, which
// camera renders, whether the game is paused, the world's clock and frame.
// Readers ask them through game_state.h's functions, which pass through this
// table while tests still fake it; the app installs the record's answers at
// start-up, and until then (and in tests that install nothing) the defaults
// read the record too, all but the camera, whose class this library cannot
// see: no camera until the app answers.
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
