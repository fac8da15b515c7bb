#pragma once
// The cut scene player, created by the app and reached through a
// process-wide pointer. It plays one cut scene at a time: fades to black,
// parks the actors and creates the template ones, plays the shots in order
// with their scene animations (looping the scene), fires the timed events,
// honours the skip rules and, on the way out, restores what it changed and
// may hand the view to the scene's end camera. The tick lets frames run
// longer while it plays.
//
// The world includes neither the hero nor the animation library nor the
// user interface: the scene animations, the entities, the hero, the camera,
// the letterbox, the HUD and the cut-scene audio are reached through
// cut_scene_player_links, which the app installs. Without them a shot has no
// animation (it ends at once) and no entity exists.

#include <cstdint>
#include <vector>

#include "core/base/service_table.h"

struct cut_scene;
struct cut_scene_shot;
struct cut_scene_actor_entry;

struct cut_scene_player_services {
  // ---- the scene animations ----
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
};

extern service_table<cut_scene_player_services> cut_scene_player_links;

class cut_scene_player {
 public:
  // Player flags.
  static constexpr uint32_t flag_radar_was_visible = 0x1;
  static constexpr uint32_t flag_shot_begun = 0x40;
  static constexpr uint32_t flag_playing = 0x80;
  static constexpr uint32_t flag_stopping = 0x100;
  static constexpr uint32_t flag_shot_started = 0x200;
  static constexpr uint32_t flag_no_fade_in = 0x400;
  static constexpr uint32_t flag_letterbox_after_fade = 0x800;
  static constexpr uint32_t flag_hud_after_fade = 0x1000;
  static constexpr uint32_t flag_toa_letterbox = 0x2000;
  static constexpr uint32_t flag_toa_keep_letterbox = 0x4000;
  static constexpr uint32_t flag_toa_no_first_letterbox = 0x8000;
  static constexpr uint32_t flag_hero_collided = 0x10000;

  static constexpr float skip_after = 2.0f;
  static constexpr float ready_timeout = 60.0f;
  static constexpr float park_position = -999.0f;

  cut_scene_player();
  ~cut_scene_player();

  // From play until the end fade completes. `playing` holds it on from
  // outside (the tests of the frame's readers set it by hand).
  bool is_playing() const { return playing || (flags & (flag_playing | flag_stopping)) != 0 || fade_state != 0; }
  // Writes is_playing() into the game state record when this is the game's
  // player. Every change of `playing`, the playing and stopping flags or the
  // fade state is followed by it, so the record reads at each moment what
  // is_playing() would.
  void publish_playing() const;
  bool is_stopping() const { return (flags & flag_stopping) != 0; }
  // A cut scene in progress whose clock can be read.
  bool is_clock_usable() const { return is_playing() && clock_usable; }
  float clock_time() const { return clock_seconds; }
  bool scene_leaves_hero_free() const;

  bool play(cut_scene* s);
  // Scenes that play started, over the process (the run's summary).
  static uint32_t scenes_started() { return started_total; }
  void stop(cut_scene* s);
  // The scene's pack unloads: it is stopped, and finished at once when its
  // end fade would still read it.
  void release_scene(cut_scene* s);
  void frame_advance(float dt);

  // The scene time now, to the end of the scene and to the end of the
  // current shot.
  float scene_time() const;
  float time_to_scene_end() const;
  float time_to_shot_end() const;

  bool playing;         // held on from outside
  bool clock_usable;    // its clock is running
  float clock_seconds;  // the cut scene's clock

  // The values the frame render reads of the current scene, kept in step
  // with it.
  static constexpr uint32_t scene_flag_keep_near = 0x8000;  // bit 15: keep the near draw range
  bool has_current_scene = false;
  uint32_t scene_flags = 0;
  float scene_near_plane = 0.25f;

  cut_scene* scene = nullptr;
  uint32_t shot_index = 0;
  std::vector<uint32_t> created_entities;
  std::vector<uint32_t> prepared_entities;
  std::vector<uint32_t> forced_regions;
  uint32_t flags = 0;
  int32_t saved_glass_house_level = -1;
  uint32_t loops_left = 0;
  uint32_t fade_state = 0;
  float fade_timer = 0.0f, black_hold = 0.0f, fade_in_time = 0.0f;
  float ready_wait = 0.0f;
  float elapsed = 0.0f;
  float previous_time = 0.0f, time = 0.0f;
  int32_t anim_instance = -1;
  void* shot_anim = nullptr;
  uint8_t hold_one_frame = 0;
  uint32_t dof_valid = 0;
  float dof_focus = 0.0f, dof_range = 0.0f, dof_double_range = 0.0f;

 private:
  static inline uint32_t started_total = 0;
  cut_scene_shot* current_shot() const;
  bool is_shot_ready(float step);
  void start_shot();
  void end_shot();
  void begin_shot();
  void attach_cameras();
  void prepare_actors();
  void finish();
  void start_end_fade();
  bool fade_step(float step);
  void update_depth_of_field();
  void fire_all_events(bool forced);
  void fire_track(const cut_scene_actor_entry& track, uint32_t target, bool forced);
  void sync_render_values();
};

extern cut_scene_player* g_cut_scene_player;

// Times in units of 10 us, through one saturating conversion (NaN gives 0).
int32_t cut_scene_time_units(float seconds);
