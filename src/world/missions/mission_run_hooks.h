#pragma once
// What the end of a mission asks of the game above the world: whether the
// game is paused (a failed mission then tells the quest manager at once
// instead of opening the failure dialog). The app installs the answer; by
// default the game is not paused.

#include "core/base/service_table.h"

struct mission_game_services {
  bool (*game_paused)();
};

extern service_table<mission_game_services> mission_game;
