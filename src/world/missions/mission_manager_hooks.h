#pragma once
// What the world asks of the user interface, the front end and the sound
// system, which sit above it: the mission manager's, then the fog markers',
// the cross-neighbourhood spawns', the HUD's, the TOA prompts' and the spawn
// manager's questions. The ui installs the answers at start-up
// (ui/mission_ui_link.h); until it does, the defaults answer as a game
// without it would (nothing shown, dialogs closed at once with option 1,
// loaders idle). Tests install recording fakes.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"
#include "world/missions/quests/quest_conversation.h"

class entity;
class entity_base;
class finger_of_god;
struct cut_scene_actor_entry;
struct quest_giver_entity_record;
struct objective_display_line;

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

  // ---- the fog markers (world/objects/finger_of_god.h): the marker
  // object's own tracker and map point first (a member of those left null
  // is skipped), then what the quest givers' markers ask ----
  // UIFrontEnd::SetTargetIcon: the icon shown over the entity.
  void (*set_target_icon)(uint32_t entity, int32_t icon);
  // A tracker for the marker's entity, set up as a fog marker's; its
  // handle, or -1 when none was made.
  uint32_t (*make_tracker)(uint32_t entity);
  // The zoom map's point for the marker (kind 30); its slot, or -1.
  int32_t (*add_map_point)(const vector3d& position);
  void (*move_map_point)(int32_t slot, const vector3d& position);
  // The tracker's POI, fog column and radar point and the zoom map's point
  // shown or hidden.
  void (*show)(const finger_of_god& marker, bool on);
  void (*set_requires_senses)(uint32_t tracker, bool on);
  void (*set_wpt_widget_active)(uint32_t tracker, bool on, bool sticky);
  // The interface forgets the entity, destroys the tracker and frees the
  // zoom map's point.
  void (*release)(const finger_of_god& marker);

  // ---- the quest givers' markers ----
  // A marker or a tracker is known by the interface's handle; 0 (a marker)
  // or -1 (a tracker) is none. A quest tracker is known by its number in
  // the tracker map.
  // UIFrontEnd::AddFogFingerOfGod: the marker made at a position, or 0.
  uint32_t (*add_fog_finger_of_god)(const vector3d& position, float radius, float extra, int32_t flag_a,
                                    int32_t flag_b);
  void (*remove_fog_finger_of_god)(uint32_t marker);
  // Whether the handle still names a live marker.
  bool (*marker_alive)(uint32_t marker);
  bool (*marker_active)(uint32_t marker);
  void (*move_marker)(uint32_t marker, const vector3d& position);
  // finger_of_god::get_tracker: the marker's tracker, -1 without one.
  int32_t (*marker_tracker)(uint32_t marker);
  void (*set_quest_tracker_wpt_widget_active)(int32_t tracker, bool on, bool sticky);
  void (*set_wpt_widget_render_scale)(int32_t tracker, float scale);
  float (*tracker_max_display_distance)(int32_t tracker);
  void (*set_tracker_display_distance)(int32_t tracker, float distance);
  bool (*tracker_poi_active)(int32_t tracker);
  void (*set_poi_active)(int32_t tracker, bool on);
  // The radar icon of the marker's entity (an index outside the icon table
  // is the radar's to ignore).
  void (*set_radar_icon)(uint32_t marker, uint32_t icon);
  // The interface's tracker map: count, the tracker of each number from 0
  // (-1 past the last), each tracker's names and its quest-target flag.
  int32_t (*tracker_count)();
  int32_t (*tracker_at)(int32_t n);
  int32_t (*tracker_name_count)(int32_t tracker);
  const char* (*tracker_name)(int32_t tracker, int32_t index);
  void (*set_tracker_quest_target)(int32_t tracker, bool on);
  // The localised text of a key's string hash; null when the table has none.
  const char* (*localized_text_for_hash)(uint32_t hash);

  // ---- the cross-neighbourhood spawns (world/peds): radar fog
  // markers and their trackers, zoom-map points of interest, the black
  // loading screen and the 3-D dialog that asks the player first (defaults:
  // no markers, no map slots, no black screen, a dialog that opens nowhere
  // and reports option 1) ----
  // A radar fog marker at the point with the radius, or null.
  finger_of_god* (*add_fog_marker)(const vector3d& at, float radius);
  void (*remove_fog_marker)(finger_of_god* marker);
  // The marker's tracker, or null; its waypoint widget switched on or off
  // (sticky) and its render scale set.
  void* (*fog_marker_tracker)(finger_of_god* marker);
  void (*set_tracker_waypoint_active)(void* tracker, bool on, bool sticky);
  void (*set_tracker_render_scale)(void* tracker, float scale, bool flag);
  // A zoom-map point of interest of the kind at the point: its slot (below
  // 450), or no_map_slot; a slot's state 0, 1 or 2; its removal.
  uint32_t (*add_cross_map_point)(const vector3d& at, int32_t kind, bool flag);
  void (*set_map_point_state)(uint32_t slot, int32_t state);
  void (*remove_map_point)(uint32_t slot);
  // The black loading screen shows.
  bool (*is_black_screen)();
  // The 3-D dialog: reset, an option's label (1 or 2) and whether it shows,
  // the message with its extra text, the mode, open; and the option chosen
  // once the widget has raised DIALOG_3D_SELECTION.
  void (*dialog_reset)();
  void (*dialog_set_option_label)(int32_t option, uint32_t text_id);
  void (*dialog_show_option)(int32_t option, bool shown);
  void (*dialog_set_message)(uint32_t text_id, const char* extra);
  void (*dialog_set_mode)(int32_t mode);
  void (*dialog_open)(int32_t how);
  int32_t (*dialog_selection)();

  // ---- the heads-up display: the objective lines the progression registry
  // hands to the announcement message box, and the collectibles' pick-up
  // lines and zoom-map refresh (defaults: the objective lines go nowhere,
  // the collectible calls are recorded in the call log) ----
  // The announcement message box ("ui_HUD_unified_announcements"): removes
  // every line of that kind.
  void (*remove_lines_of_kind)(uint32_t kind);
  void (*add_line)(const objective_display_line* line);
  // A line on the same message box: text, display time, tag, line, two
  // timing values and colour (0xAARRGGBB).
  void (*message_box_add)(const char* text, float display_time, int32_t tag, int32_t line, float timing_a,
                          float timing_b, uint32_t colour);
  // The zoom map shows the collectibles again after one is taken.
  void (*zoom_map_refresh_collectibles)();

  // ---- the TOA runner's button-prompt widget (defaults: no widget, so
  // prompts are allowed whenever the window is open) ----
  bool (*has_prompt_widget)();
  bool (*widget_ready)();          // may take a prompt now
  bool (*widget_showing)();        // still shows something (a success display)
  bool (*widget_shows_prompt)();   // shows a prompt glyph
  bool (*widget_in_no_prompt_state)();
  void (*widget_show_prompt)(uint32_t glyph);  // shows the glyph, restarted
  void (*widget_set_time_per_prompt)(float seconds);
  void (*widget_set_prompt_to_end)(bool prompt_to_end);
  void (*widget_no_prompt_state)();
  void (*widget_hide)();
  void (*widget_success)();

  // ---- the spawn manager's: the AI's spectacle points (places of interest
  // that make nearby pedestrians stop and watch), which the defaults call
  // below this area, and the interface's district table ----
  // (position, kind, radius, time, entity, 0.0) -> the point's index in the
  // table of 200; the same entity and kind reuse their slot.
  int32_t (*spectacle_add_point_of_interest)(const vector3d& position, int32_t kind, float radius, float time,
                                             entity_handle who, float extra);
  // Indices of 200 and above are ignored.
  void (*spectacle_remove_point)(int32_t index);
  // The district a region (by name hash) belongs to, 42 for none, and a
  // district's display name; the user interface's district table answers.
  int32_t (*district_of_region)(uint32_t name_hash);
  const char* (*district_display_name)(int32_t district);
};

extern service_table<mission_ui_services> mission_ui;

// What the missions, the summons, the upgrade store, the TOA runner, the cut
// scene player and the quests ask of the game itself, which sits above the
// world: its pause, its flow, the save system's requests, the hero's holds,
// meters and events, the camera and the streaming of the game's world. The
// app installs the answers (app/story_links/mission_link.h); the defaults
// answer as a game in play, not paused, with none of the rest to do (no hero
// hit points to read, no camera to place).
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

  // ---- the cut scene player's (the defaults find the scene animations in
  // the packs, read no animation, wait for no streamer and play the sound
  // layer's cut-scene sound) ----
  // The scene animations:
  // The loaded scene animation ("SANM") of that name hash, or null.
  void* (*find_scene_anim)(uint32_t name_hash);
  // Its duration in seconds.
  float (*scene_anim_duration)(const void* scene_anim);
  // Starts the shot's scene animation by its name; the instance id, or -1.
  int32_t (*anim_start)(void* scene_anim, const char* name);
  void (*anim_stop)(int32_t instance);
  // Its progress, 0 to 1; below 0 when the instance no longer exists.
  float (*anim_progress)(int32_t instance);
  void (*anim_hold)(int32_t instance, bool held);

  // ---- the entities ----
  // The handle of the entity of that name hash, or 0.
  uint32_t (*find_entity)(uint32_t name_hash);
  bool (*entity_exists)(uint32_t handle);
  // Created from the template with the id and creation flags 0x2000; 0 when
  // it could not be.
  uint32_t (*create_entity)(uint32_t template_hash, uint32_t id);
  void (*destroy_entity)(uint32_t handle);
  // Moves it to the parking place, flags it parked, stops it, disables an
  // untracked actor's AI and applies the entry's variant, member-reference
  // name and stop byte. Answers whether its collisions were on (0x4000).
  bool (*prepare_actor)(uint32_t handle, const float park[3], const cut_scene_actor_entry& entry, bool created);
  // Gives the AI back, places it (when place), restores its collisions and
  // sector and puts it back into the current region.
  void (*restore_actor)(uint32_t handle, const cut_scene_actor_entry& entry, bool place);
  // Clears the member-reference name the scene gave it.
  void (*clear_member_name)(uint32_t handle);
  // The timed event on the entity (0: the hero): name hash, time, value mask
  // (0 none, 4 integer, 2 float, 1 vector) and the value's words.
  void (*raise_event)(uint32_t target, uint32_t name_hash, float time, uint32_t mask, const uint32_t* value);

  // ---- the hero ----
  bool (*hero_black_suit)();
  void (*hero_set_suit)(float blend, bool black);
  void (*hero_advance_suit)(float dt);
  void (*hero_freeze)(bool frozen);
  // Releases every freeze request still held.
  void (*hero_release_freezes)();
  // The hero readied for a scene that does not leave him free (web lines,
  // reflexes, UI mode, standing, animation, effects, AI cut-scene word), and
  // given back afterwards.
  void (*hero_prepare)();
  void (*hero_release)();

  // ---- the world ----
  // A region the shot lists that exists and is not loaded yet.
  bool (*region_pending)(uint32_t name_hash);
  void (*force_region)(uint32_t name_hash);
  void (*unforce_region)(uint32_t name_hash);
  bool (*streamer_at_equilibrium)();
  void (*set_clock_hour)(int32_t hour);
  // Either skip control pressed this frame and not disabled.
  bool (*skip_pressed)(float dt);

  // ---- the camera ----
  void (*attach_camera)(uint32_t name_hash);
  // The named camera takes the view, when it is a camera and the current
  // camera is the hero camera.
  void (*end_camera_take_view)(const char* name);
  void (*set_camera_option)(bool option);
  // The current camera's two focus distances in hundredths; false to decline.
  bool (*camera_focus)(float* a, float* b);

  // ---- the user interface and the audio ----
  void (*set_letterbox)(float time, float amount);
  void (*set_hud_hidden)(bool hidden);
  bool (*black_screen_shown)();
  void (*black_screen_fade_in)(float time, uint32_t colour);
  void (*black_screen_fade_out)(float time);
  void (*black_screen_hide)();
  // The cut-scene sound (the sound layer's, by default): the soundtrack
  // running and its name (0 when it runs none).
  bool (*audio_running)(uint32_t* name);
  void (*audio_start)(uint32_t name, bool named);
  void (*audio_stop)();

  // ---- the quest manager's: the heads-up display, the hero, the front end,
  // the save system (the defaults record the visible calls in the call log
  // and answer as a game without them would) ----
  // A HUD message box entry: text, display time, tag, line, two timing
  // values and colour.
  void (*hud_message)(const char* text, float time, int32_t tag, int32_t line, float t0, float t1,
                      uint32_t colour);
  void (*hud_expire_tag)(int32_t tag);
  // The objective text area (display value -2.0: until replaced); an empty
  // text clears it.
  void (*objective_text)(const char* text, float display);
  // A portion of experience handed to the hero's role-playing interface.
  void (*rpg_reward)(int32_t amount, int32_t kind, const vector3d& position);
  // The hero's position; false without a hero.
  bool (*hero_position)(vector3d* out);
  // -1 no hero, 0 off the ground, 1 both ground flags set.
  int32_t (*hero_ground_state)();
  // The player interface's quest-reset query.
  bool (*hero_quest_reset)();
  // A named event raised at the hero.
  void (*raise_at_hero)(const char* name);
  // The localised text of that index, null when there is none.
  const char* (*localized_text)(int32_t index);
  // The streamer reached equilibrium and the region packs have no work.
  bool (*load_settled)();
  bool (*save_in_progress)();
  void (*lift_black_screen)(float fade);
  void (*mark_save_changed)();
  void (*request_autosave)();
  // The conversation menu, the menus' busy state and the quest page are
  // the user interface's, asked through mission_ui
  // (world/missions/mission_manager_hooks.h).
  void (*set_game_variable)(const char* name, float value);
  // Whether the victim answers the objective's name (the combat identity).
  bool (*victim_matches)(entity_base* victim, const char* name);

  // ---- the givers' talk (quest_conversation.h) ----
  // A sphere trigger of that radius attached to the entity, whose ENTER and
  // LEAVE run quest_giver_talk::on_giver_enter / on_giver_leave with the
  // record; its id (0: none).
  uint32_t (*create_sphere_trigger)(entity* e, float radius, quest_giver_entity_record* record);
  void (*delete_sphere_trigger)(uint32_t id);
  // The face-button system: a prompt of that glyph type -> id.
  uint32_t (*show_game_button)(int32_t type, float a, float b);
  void (*remove_game_button)(uint32_t id);
  void (*remove_all_game_buttons)();
  // A callback for the controller-button event that runs
  // quest_giver_talk::on_talk_pressed with the record -> id.
  uint32_t (*add_press_callback)(const char* event, quest_giver_entity_record* record);
  void (*remove_press_callback)(uint32_t id);
  // A number value on the hero.
  void (*set_hero_value)(const char* name, float value);
  // The conversation menu: open (conversation, met, 1), drop a conversation
  // it may still hold, and the item it makes of a resource entry.
  void (*open_conversation)(quest_conversation* c, bool met, int32_t value);
  void (*drop_conversation)(quest_conversation* c);
  void (*item_from_entry)(const quest_conversation::entry& entry, quest_conversation_item* out);
  // The giver's AI (answered by the AI itself unless replaced): marks the
  // aim-util and physical flags of a giver; its "currently_fighting" value;
  // whether its surface layer's last desired goto speed is 0; request 143
  // with the direction to its animation layer 0.
  void (*mark_giver)(entity* e);
  bool (*giver_fighting)(entity* e);
  bool (*giver_standing_still)(entity* e);
  void (*face_direction)(entity* e, const vector3d& direction);
};

extern service_table<mission_game_services> mission_game;
