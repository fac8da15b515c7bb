#pragma once
// The global natives that steer the hero through its player interface,
// reached through the game's hero: the upgrade level from the story's
// progress, the suit's script and mode locks, the lock-on target and the
// webcast approach's results; the player entity's zip override anchor; and
// the strength-test requests scripts raise on an entity.

#include <span>

#include "core/base/service_table.h"
#include "script/library/script_core_natives.h"

// What of the user interface the hero natives read (the app installs it over
// the interface's own byte). Default: the flag is clear.
struct hero_natives_ui_services {
  // The user interface's quellsense flag: while set, scripts see the hero's
  // quellsense as on.
  bool (*quellsense_flag)();
};
extern service_table<hero_natives_ui_services> hero_natives_ui;

std::span<const script_core_native> hero_natives();
