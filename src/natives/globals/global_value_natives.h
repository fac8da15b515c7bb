#pragma once
// The zero-argument globals scripts read: the hero and the cameras, the
// state of the interface, the option settings, traffic, the game's time
// steps and clocks, the player type, and the constants that stand for
// debugging aids and counters this game does not keep. Each takes nothing,
// finishes at once and pushes at most one value; one that finds nothing to
// read answers 0 (the player type -1).

#include <span>

#include "core/base/service_table.h"
#include "script/library/script_core_natives.h"

class entity_base;

// The player's option settings that scripts read.
struct natives_option_settings {
  bool vibration;
  bool camera_ud_inverted;
  bool camera_lr_inverted;
};

// What of the game object the globals read (the game installs it). Defaults:
// no game, so no camera entity, both cameras off, no frame step, no clock
// hold, no play time, no option settings, no controller to stop.
struct natives_globals_services {
  // The game's camera entity (game::get_camera), or null.
  entity_base* (*game_camera)();
  bool (*tavik_camera_enabled)();
  bool (*animated_camera_enabled)();
  // The time increment of the current frame, in seconds.
  float (*time_increment)();
  // Set while the global dilation holds the game clock at its minimum.
  bool (*clock_held)();
  // Seconds of play, the raw frame steps added since play was set up.
  float (*play_timer)();
  // The option settings; false (out untouched) when there are none.
  bool (*option_settings)(natives_option_settings* out);
  // Ends every vibration of the controller at once; nothing without one.
  void (*stop_vibration)();
};
extern service_table<natives_globals_services> natives_globals;

std::span<const script_core_native> global_value_natives();
