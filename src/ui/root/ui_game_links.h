#pragma once
// What the user interface asks of the game object, the game flow, the hero,
// the cameras and the save storage, which the app owns above it: the UI
// root's pause, respawn and save questions, the HUD's fighting mode, the zoom
// map's cameras, and the front-end screens' save slots, profile, movies,
// control bindings, settings and the process's end. The app installs the
// answers at start-up; the defaults answer as a process without a game: not
// paused, no scene animation or cut scene, no hero, no cameras, a pad, no
// slots known, nothing pending, no progress, and the hero-freeze, pause,
// respawn, storage, movie and settings requests are only recorded.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/saves/calendar_time.h"

class camera;
class entity_base;
struct vector3d;

struct ui_game_services {
  void (*pause)();    // game::pause (only called while not paused)
  void (*unpause)();  // game::unpause (only called while paused)
  // game::set_hero_frozen: one counted freeze request or release.
  void (*set_hero_frozen)(bool freeze);
  // game_flow_current_state; 12 is the front-end state.
  int32_t (*game_flow_state)();
  bool (*scene_anim_active)();
  // The game's pause-disabled flag (scripts switch the pause off).
  bool (*pause_disabled)();
  bool (*animated_camera_on)();
  // The combat states' pause block is up; no combat state raises it, so
  // the default (never) is the game's answer.
  bool (*combat_pause_blocked)();

  // The hero: whether it exists, has a player interface, whether that
  // interface blocks the pause, and whether its hit points are 0 or less.
  bool (*hero_exists)();
  bool (*hero_has_player_interface)();
  bool (*hero_pause_blocked)();
  bool (*hero_dead)();
  // Raises the named event on the hero (nothing without one).
  void (*raise_hero_event)(uint32_t event_id);
  // The hero's player interface takes the blend time of its controls (the
  // zoom map's close locks his input for its fade this way).
  void (*hero_control_blend)(float seconds);
  // The effects playing on the hero are killed (nothing without a hero or
  // its effects interface).
  void (*clear_hero_effects)();
  // The hero's player interface resets its state for a respawn, (0, 1).
  void (*hero_respawn_interface)();
  // The hero's hit points back to its maximum.
  void (*hero_restore_hit_points)();
  // The world's respawn reset: spawn tables and their neighbourhood, the
  // summon, the spawn region and the quest giver, each when it exists.
  void (*respawn_world_reset)();
  // Runs the game-script function with one number; false when missing.
  bool (*call_script_function)(const char* name, float number);
  // The world's position cache is invalidated (a cut scene starts).
  void (*position_cache_invalidate)();
  // A world is loaded and playing (the UI draw draws the in-game interface
  // only then, the front-end screens otherwise).
  bool (*world_running)();
  // The game's interface is switched off by a script.
  bool (*interface_off)();
  // The hero's hit points as a fraction of their range; false without a
  // hero or its damage interface.
  bool (*hero_health_fraction)(float* fraction);
  // The flag word of the hero's current state object; false without a hero
  // or a current state. TODO(ai): the hero's states keep no flag word yet,
  // so nothing installs it and it answers false.
  bool (*hero_state_flags)(uint32_t* flags);
  // The save storage is busy, and whether it is in its second phase (the
  // storage was found present) rather than its first (found missing).
  bool (*storage_busy)();
  bool (*storage_second_phase)();
  // A conversation holds the hero: on switches its controls off
  // (game::set_hero_controls_enabled (false)) and sets its in-conversation
  // flag; off does the reverse.
  void (*hero_conversation_mode)(bool on);
  // Starts the save writer on the current slot (the save dialog's yes);
  // false when it would not start. Its end is told through
  // ui_save_writer_finished (ui/dialogs/modal_dialogs.h).
  bool (*save_current_slot)();

  // The HUD's polling widgets: the hero's player interface is in the combat
  // mode that names a target.
  bool (*hero_fighting)();

  // The zoom map flies the world's free camera over the city. The world's
  // free camera entity; null when there is none.
  camera* (*free_camera)();
  // The game's current camera; null when there is none.
  camera* (*game_camera)();
  // Whether the free camera is on, and its unlinked ("hold") and look-at
  // ("override") switches.
  bool (*free_camera_enabled)();
  bool (*free_camera_hold)();
  bool (*free_camera_override)();
  void (*set_free_camera_hold)(bool on);
  void (*set_free_camera_override)(bool on, const vector3d& point);
  // game::set_tavik_camera_enabled (on, take control, -1000, 0).
  void (*enable_free_camera)();
  // game::set_tavik_camera_enabled (off, not attached, -1000, 0).
  void (*disable_free_camera)();
  // The game's zoom-map flag.
  void (*set_game_map_flag)(bool on);
  // The input manager's device 1 (else 0) is the keyboard and mouse (the
  // default asks the input devices).
  bool (*keyboard_and_mouse)();
  // The UI root's navigation button bar is cleared and switched off (the
  // default does it).
  void (*clear_nav_bar)();
  // The sound event posted on the global sound object (the default posts it).
  void (*post_sound)(uint32_t name_hash);

  // ---- the front-end screens: the save storage, the profile, the movie
  // flow, the control bindings, the settings and the process's end ----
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

extern service_table<ui_game_services> ui_game_links;
