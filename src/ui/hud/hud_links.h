#pragma once
// What the HUD's polling widgets ask of the game above the user interface:
// the hero (the world's), and whether his player interface is in its
// fighting mode. The app installs the answers at start-up; the defaults
// answer as a process without a world: no hero, not fighting.

#include "core/base/service_table.h"

class entity_base;

struct hud_game_services {
  // The hero's player interface is in the combat mode that names a target.
  bool (*hero_fighting)();
};

extern service_table<hud_game_services> hud_game_links;
