#pragma once
// What the mission manager asks of the user interface, the front end and
// the sound system, which sit above the world. The ui and audio install the
// answers at start-up; until they do, the defaults answer as a game without
// them would (nothing shown, dialogs closed at once with option 1, loaders
// idle). Tests install recording fakes.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

struct mission_ui_services {
  // The black screen (fade seconds; the ui's third and last arguments).
  void (*black_screen_on)(float fade, int32_t third, float last);
  void (*black_screen_off)(float fade);
  // The pauseless failure dialog: title and body text ids (body 0: the
  // text given), the two options' text ids, and whether option 1 shows.
  void (*open_failure_dialog)(uint32_t title_text, const char* body, uint32_t option1_text,
                              uint32_t option2_text, bool option1_visible);
  bool (*is_dialog_open)();
  // The option chosen in the last dialog (1 or 2).
  int32_t (*chosen_dialog_option)();
  // The success dialog and the scrapbook (page, view, entry).
  void (*open_success_dialog)(int32_t mode, int32_t value);
  void (*open_scrapbook)(int32_t page, int32_t view, int32_t entry);
  // The mission's own widgets, put away when it ends.
  void (*clear_mission_widgets)();
  void (*remove_all_face_buttons)();
  // Closes the conversation menu when it is active.
  void (*close_conversation_menu)();
  // The conversation menu or the front end (the pause menu among it) is
  // busy: the quests' objective lines are held back.
  bool (*menu_busy)();
  // The pause menu's quest page shows the quests afresh.
  void (*refresh_quest_page)();
  // The zoom map: the selected point of interest (-1 none), removing one's
  // icon, clearing the selection.
  int32_t (*zoom_map_selected_id)();
  void (*zoom_map_remove_icon)(int32_t poi_id);
  void (*zoom_map_clear_selection)();
  // The destination marker widget (a point-of-interest widget of kind 6).
  void (*marker_create)();
  void (*marker_set_shown)(bool shown);
  void (*marker_place)(float screen_x, float screen_y, float distance, const char* distance_text, bool visible,
                       bool behind_flag, bool projection_flag);
  void (*marker_draw)();
  // The point-of-interest line check from the camera to the target.
  bool (*poi_line_check)(const vector3d& from, const vector3d& to);
  // The online service's presence: a key's value, then the mode.
  void (*presence_set)(int32_t key, int32_t value);
  void (*presence_mode)(int32_t mode);
};

extern service_table<mission_ui_services> mission_ui;

// What the mission manager asks of the game itself, which sits above the
// world: its pause, its flow, the save system's requests, the hero's holds,
// the camera and the streaming of the game's world. The app installs the
// answers; the defaults answer as a game in play, not paused, with none of
// the rest to do (no hero hit points to read, no camera to place).
class rpg_interface;
struct upgrade_hud_message;

struct mission_game_services {
  // The game flow's top state is play (state id 9).
  bool (*in_play)();
  void (*unpause)();
  // A save, load or slot scan started by the user interface is pending.
  bool (*storage_request_pending)();
  // The hero drops what it carries.
  void (*hero_drop_held)();
  // The hero's hit points; false when there is no hero to read them of.
  bool (*hero_hit_points)(float* out);
  // The hero is flagged busy (the restart path waits until he is not).
  bool (*hero_busy)();
  // One step of district streaming, before the restart path's teleport.
  void (*district_streaming_step)();
  // Every region forced to stream is let go.
  void (*release_forced_regions)();
  // The current camera in mode 11 at the position, looking at the target;
  // snap makes it jump there. False when no camera can be placed.
  bool (*place_camera)(const vector3d& position, const vector3d& target, bool snap);
  // Undoes the hero's holds a mission left behind: that many freeze
  // releases, unsuspends and invulnerability clears (the manager pops the
  // AI disables itself).
  void (*undo_hero_holds)(int32_t freezes, int32_t suspends, int32_t invulnerables);
  // The effect interface of "the_world_entity" reset, and the animated
  // camera's inhibit byte cleared, at a mission's tear-down.
  void (*reset_world_effects)();
  void (*clear_animated_camera_inhibit)();
  // The hero's reflexes mode ends (a script's lock on keeps it).
  void (*end_hero_reflexes)();
  // The screen the front end keeps for the end of the last mission: the
  // game flow moves on from play.
  void (*open_final_screen)();

  // ---- the summon manager's questions: the hero's meters and controls,
  // his traversal states, the front end (defaults: no meters, no controls
  // down, nothing traversing, no modal screen) ----
  // The meter of that type (0 the summon meter, 1 the alignment meter).
  float (*meter_value)(uint32_t type);
  float (*meter_min)(uint32_t type);
  float (*meter_max)(uint32_t type);
  void (*set_meter)(uint32_t type, float v);
  void (*add_to_meter)(uint32_t type, float v);
  void (*subtract_from_meter)(uint32_t type, float v);
  // The summon control of that id (24 next, 22 call, 21 dismiss, 23
  // previous) updated with dt: whether it is down, and its value.
  bool (*update_control)(int32_t id, float dt, float* value);
  // The hero's player interface is in one of its traversal states.
  bool (*hero_traversing)();
  // The front end's modal screen is up.
  bool (*front_end_modal)();

  // ---- the upgrade store's (the defaults answer that there is no hero) ----
  // The hero's rpg interface (its pool is the orbs), or null without a hero
  // or without the interface.
  rpg_interface* (*hero_rpg)();
  // A hero exists (with or without the interface).
  bool (*hero_exists)();
  // Adds a localised text to the HUD's message box; false (nothing shown)
  // while there is no HUD or it has no message box.
  bool (*show_hud_message)(const upgrade_hud_message* message);

  // ---- the TOA runner's (defaults: no event raised, no button down) ----
  // Raises the named event on the hero entity.
  void (*raise_hero_event)(const char* name);
  // Whether the input control (an id of the input manager, any device) is
  // down now.
  bool (*control_down)(uint32_t control_id);
};

extern service_table<mission_game_services> mission_game;
