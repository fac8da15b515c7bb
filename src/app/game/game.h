#pragma once
// The game: the one object that holds a running game for the whole process
// (the game flow, timing, pause and stepping flags, the cameras in use, the
// save-game storage and a pointer to the live world). The app creates it last
// and deletes it first. A world always exists while the game does: ending a
// session replaces the world with an empty one.

#include <cstdint>
#include <vector>

#include "app/game/game_flow.h"
#include "core/math/vector3d.h"
#include "core/services/message_box_manager.h"
#include "core/strings/mstring.h"
#include "core/time/hires_timer.h"
#include "entity/model/services/game_state.h"

struct sound_frame_inputs;
class camera;
class entity;
class game_data;
class world;
struct localized_string_table;

// The game's name for the record's camera: reads give it as the camera it
// is (only cameras are ever made current), writes put it in the record.
class current_camera_ref {
 public:
  operator camera*() const;
  camera* operator->() const { return *this; }
  current_camera_ref& operator=(camera* c);
  current_camera_ref& operator=(const current_camera_ref& other) { return *this = static_cast<camera*>(other); }
};

class game {
 public:
  game();
  ~game();

  // The game's part of one tick, with the capped frame time: smooths it,
  // runs the region spawn manager and then frame_step.
  void frame_advance(float dt);
  // Input, the camera's render data, script watchers, sound, the mission
  // and quest managers, the game flow and the camera switch, with the
  // smoothed frame time.
  void frame_step(float dt);
  // The camera and hero values the sound job reads, copied for it.
  sound_frame_inputs sound_frame_snapshot();
  void stream_region_audio();
  // Opens the frame's scenes and draws the world and the user interface.
  void render();

  // The start-up work that needs the boot packs; once, after the boot load.
  void on_boot_packs_loaded();
  // Ends the world session: streaming flushed, the session pack emptied, the
  // world replaced by an empty one. With no world running only the sound
  // layer's end of session runs.
  void end_session();

  // The flow fields back to rest: no logo shown and the pack-request slot
  // unnamed. The constructor calls it once the start level and the hero
  // character are named.
  void reset_flow_fields();
  // Toggles the pause: unpauses a paused game, else pauses it.
  void pause();
  // Only when paused: "UNPAUSE_GAME" is posted, the pause flow pops, and the
  // global unpause event is raised.
  void unpause();
  // Pauses unless paused, and marks the pause as the time dilation's.
  void pause_for_dilation();

  // Freeze requests on the hero are counted: only the first freeze and the
  // last release act (controls frozen, suspended, its player interface off,
  // its AI disabled). A release with none outstanding does nothing. Nothing
  // at all when the world has no hero.
  void set_hero_frozen(bool freeze);
  // Makes the hero anew from the named character: where the hero stands
  // (its whole transform) when keep_place is set and there is a hero,
  // otherwise at the hero's start (place_hero_at_start's transform). The
  // old hero goes with its pack; the new one is the world's hero (flag word
  // 2's hero bit) with the kept states. A missing world or an empty name is
  // reported and changes nothing.
  void swap_hero_costume(const char* character, bool keep_place);
  // Switches the world's animated camera on or off through its debug
  // camera set with the blend time; nothing while it is suppressed or
  // already in that state. The name hash picks the member of the driving
  // entity that animates it (0: the entity itself).
  void set_animated_camera_enabled(bool enable, uint32_t name_hash, float blend_time);
  // The same with the entity whose animation drives the camera (0: none)
  // and whether the camera keeps out of walls; the hero is its focus.
  void set_animated_camera_enabled(bool enable, uint32_t source_handle, uint32_t name_hash, float blend_time,
                                   bool collide);

  // Moves the hero to `position` (keeping its rotation), the world's camera
  // with it (move_camera: by the same offset; else 2 units above and 2
  // behind the hero); keep_regions keeps the regions around the position.
  void teleport_hero(world* w, const vector3d& position, bool move_camera, bool keep_regions);
  // Switches the hero player interface's game controls 1-24 and axis
  // controls on or off.
  void set_hero_controls_enabled(bool enabled);

  // The user interface's update, the front-end countdown and the front-end
  // manager's frame.
  void ui_frame_advance(float dt);
  // The front end's frame with the load phase, then the storage's frame.
  void frontend_frame_advance(float dt);

  camera* get_current_camera() const { return current_camera; }
  static camera* get_camera(world* w);
  // False without a game.
  static bool is_load_wait_mode();
  // Called by every application tick; does nothing.
  void tick_hook(float* dt) {}
  // The renderer calls these around a reset of the Direct3D device: the
  // device resources of the fake peds, the collision debug drawing and the
  // movie manager are released, then rebuilt.
  void on_device_lost();
  void on_device_reset();
  // The default analog flags of the control slots.
  void set_default_control_analog();
  // Clears every control binding and binds the default pad controls again.
  void restore_default_controls();
  // Clears the bindings of the menu and game control slots (0-12, 25-34).
  void reset_control_bindings();
  // The front-end slots unbound, then the default table bound to the
  // player's device alone (the one that pressed start).
  void bind_player_controls(int device);

  // ---- fields, in the game's order ----
  mString name;            // the world to load; "m0_arena" at construction
  mString hero_character;  // "ch_quellan"
  hires_timer load_timer;
  uint32_t load_phase;   // 1 during the boot load, 2 after it, 3 from the world load on
  bool load_wait_mode;   // the world load's pack requests use the second wait callback
  bool quit_requested;   // set by the window and the main loop; read by the loop
  bool restart_requested;  // leave the world and start over at "main"
  bool world_running;      // a world is loaded and playing
  bool frame_step_once;    // with stepping on, advance the world once
  bool frame_step_mode;    // stepping on: the world advances only when asked
  // These three are names over the game state record, so every write the
  // game makes is the record's and the context answers the value of the moment.
  bool& paused;
  bool& paused_by_dilation;
  bool session_ending;  // while end_session runs
  bool world_frozen;    // the world frame is skipped, the interface still runs
  int32_t hero_freeze_count;  // outstanding freeze requests, never below 0
  world* world_object;        // owned; also published in g_world
  entity* station_entity;
  current_camera_ref current_camera;  // the camera that renders
  camera* chase_camera;    // the game camera to return to
  bool animated_camera_suppressed;
  void* debug_messages;  // owned; the debug message output
  float play_time;       // seconds of play, unsmoothed
  std::vector<game_flow_entry> flow_stack;
  // The pack-request slot's name ("quellanlogo" while the logo shows, when
  // nothing else named it) and whether the logo pack is in.
  mString pack_request_name;
  bool logo_shown = false;
  localized_string_table* strings;  // the game's text table
  vector3d station_last_position;
  uint32_t frame_count;     // ticks seen by the game
  float last_tick_seconds;  // seconds of the last tick (of the whole pass while active)
  float present_seconds;    // read just before the frame is presented
  float spare_timing_seconds;  // third timing value: zeroed by every tick that renders
  float last_frame_dt;  // the unsmoothed frame time of the last frame
  game_data* storage;   // owned; the save-game storage

  // ---- the session (set by start_game_session) ----
  hires_timer session_timer;
  bool hero_placed;          // the hero has been placed at the start of play
  // The session's world part began (the level's context entered, its
  // districts, roads and traffic made): its end must run, whether or not
  // play was reached.
  bool world_session_started = false;
  bool start_at_hero_start;  // place the hero at the "HERO_START" marker
  vector3d saved_hero_position;
  mString level_name;        // the level's pack
  void* level;               // the level record of the layout
  void* level_data;          // the level's resource of type 7; null when absent
  float session_floats[3];
  bool session_bytes[2];
  // Set while the zoom map shows the city (from its opening to the end of
  // its close).
  bool zoom_map_shown = false;

  // Written once a world frame by the hero's player interface from how fast
  // the hero goes (0 to 0.5); the renderer's to use.
  float speed_blur_level = 0.0f;
  // Set while the hero flies from a slingshot point (the challenge sets and
  // clears it).
  bool slingshot_active = false;
};

// The process-wide game, set once the game's steps have run, cleared once
// they are stopped and the game is deleted.
extern game* g_game;

struct start_list;
// The game's steps, in start order, in two lists around the natives' list
// (game_natives_start): the game object and its script machine, then the
// rest of what the game starts, and its publishing in g_game. The process's
// start list (app/start_list.cpp) runs them after every library; shut-down
// stops them in reverse.
extern const start_list game_script_start;
extern const start_list game_start;

// The frame-time ring of the game frame: the last 15 frame times, each 0.033
// at start and never reset, so the smoothing carries over between sessions.
constexpr int frame_time_ring_size = 15;
extern float frame_time_ring[frame_time_ring_size];
extern int32_t frame_time_ring_index;

// The game's eight system message boxes from its text table: title, text
// and two button labels each from position 601 on, except box 6, which has
// one button, so the texts 601 to 631. Texts are cut to their arrays; an
// absent table leaves every text empty.
std::vector<soap::message_box_definition> message_box_definitions(const localized_string_table* strings);

// The global time dilation of the world clock: 1 - value is the sound
// slow-down. A value at or below 0.001 becomes 0.001 and pauses the game for
// dilation; any other value first undoes such a pause.
struct world_clock;
void set_global_time_dilation(world_clock* clock, float value);

// The input manager's scene-animation flag: set while a scene animation
// drives the game.
bool is_scene_anim_active();

// The session start: the per-session fields, the level's pack, the
// level's scripts and managers, the hero placement for district streaming
// and the starting camera. The boot load asks with (true, false), which
// only requests the level's pack; the world load with (false, true).
void start_game_session(bool request_only, bool already_requested);
// The script machine's fixed named objects, as the session start has its
// entity class and script controller class resolve them: the handle of the
// entity or controller of each name, 0 when there is none (or before the
// native classes exist).
struct session_named_objects {
  uint32_t tavik_cam = 0;
  uint32_t hero_start = 0;
  uint32_t animated_cam = 0;
  uint32_t controller_1 = 0;
};
session_named_objects resolve_session_named_objects();
// The hero's freeze, as the first freeze and the last release of
// game::set_hero_frozen apply it (the session's end too).
void hero_apply_freeze(entity* hero, bool freeze);
// Places the hero at the start of play (the district-loaded hook of the
// region table while the hero has not been placed).
void place_hero_at_start();
// Set at the end of a world session start, cleared when the session ends.
extern bool world_started;
// The start region's name; empty when none (the front end sets it).
extern mString start_region_name;
// The world to load, as the front end chose it; "rovuvura" from the game's
// construction on.
extern mString world_name_buffer;
