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
// mission_game, which the app installs. Without them a shot has no
// animation (it ends at once) and no entity exists.

#include <cstdint>
#include <vector>

#include "world/missions/mission_manager_hooks.h"

struct cut_scene;
struct cut_scene_shot;
struct cut_scene_actor_entry;

// What the player asks of the areas above the world (the scene animations,
// the entities, the hero, the world, the camera, the user interface and the
// audio) is mission_game's (world/missions/mission_manager_hooks.h).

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
