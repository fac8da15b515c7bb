#pragma once
// What the input devices ask of the game, the front end, the hero and the
// cameras, which sit in areas built on top of this one. The app installs the
// real answers when it is constructed; until then (and in tests) the defaults
// answer as a process with no game would: no game object, no front end, not
// paused, no hero, frame times of 0 and no window.

#include "core/base/service_table.h"
#include "win32/win_types.h"

struct input_game_services {
  // The game object exists (the pad device polls only then).
  bool (*game_exists)();
  // The game's unsmoothed frame time of its last frame, in seconds.
  float (*frame_seconds)();
  // The measured duration of the application's last tick, in seconds.
  float (*tick_seconds)();
  // The main window, whose activation the keyboard and mouse follow.
  HWND (*main_window)();

  // The front-end menus run (the front-end manager's running flag): pads are
  // looked for only then. What the interface's screens and the hero's hands
  // do to the keyboard is not asked here: they write it into the frame's
  // input record (input_frame.h).
  bool (*front_end_running)();

  // A pad was plugged in or pulled out: the front end refreshes what depends
  // on the controller, and the player's default controls are bound again.
  void (*refresh_controller_widgets)();
  void (*set_default_control_bindings)();
};

extern service_table<input_game_services> input_game;
