#pragma once
// What the front-end screens ask of the game above the user interface: the
// save slots as the storage knows them, the profile's progress, the movie
// flow, the player's control bindings, the settings the options page
// switches and the process's end. The app
// installs the answers at start-up; the defaults answer as a process
// without a game: no slots known, nothing pending, no progress, and the
// requests are only recorded.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/saves/calendar_time.h"

struct ui_front_end_services {
  // The game has a save storage at all; without one the menu offers a new
  // game only.
  bool (*slot_manager_present)();
  // The storage's contents changed (a card or profile came or went) since
  // the flag was last cleared, and the clearing.
  bool (*storage_changed)();
  void (*clear_storage_changed)();
  // The slots have been scanned at least once.
  bool (*slots_known)();
  // 0 no save, 1 a save that loads, 2 a slot in use that is not shown; 0
  // for a slot of 4 or more.
  int32_t (*slot_state)(uint32_t slot);
  // The slot's time stamp (the local time of the save file's last write);
  // false when the slot has no valid record.
  bool (*slot_time)(uint32_t slot, calendar_time* out);
  // Starts a scan of the slots.
  void (*request_scan)();
  // Asks for the slot to be loaded (the profile is told the front end is
  // left first).
  void (*request_load)(uint32_t slot);
  // Asks for the current game to be written into the slot (the pause
  // menu's save); pending until the storage has carried it out.
  void (*request_save)(uint32_t slot);
  // The game's time dilation back to 1 and the time freeze cleared, before
  // a loaded game starts (game_time_dilation_reset).
  void (*time_dilation_reset)();
  // A save, load or scan request of the storage is still pending.
  bool (*storage_pending)();
  // The game data's menu-busy flag: while set, the pause menu stays shut.
  bool (*menu_busy)();
  // The profile holds progress (a signed-in user).
  bool (*profile_has_progress)();
  // game::play_movie.
  void (*play_movie)(const char* name);
  // The control bindings cleared and the player's controls bound to the
  // device (game::reset_control_bindings, then game::bind_player_controls).
  void (*bind_player_controls)(int32_t device);
  // The process ends (the quit entry).
  void (*quit)();
  // The game has been asked to end (a playing movie stops at once; default:
  // never).
  bool (*quit_requested)();
  // The save slot manager's autosave switch; the manager ignores the write
  // while the development option "ENABLE_AUTO_SAVE" is off. Without a game
  // it reads off and a write is only recorded.
  bool (*autosave_enabled)();
  void (*set_autosave_enabled)(bool on);
  // The camera invert setting the hero camera follows (the camera stick's
  // up and down). Without a game it reads off and a write is only recorded.
  bool (*camera_inverted)();
  void (*set_camera_inverted)(bool on);
};

extern service_table<ui_front_end_services> ui_front_end_links;
