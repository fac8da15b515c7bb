#pragma once
// The game's sound layer as the process start-up, the tick and the shut-down
// use it: the sound kit's start and end, the seven global sound objects, the
// listener, and the per-frame sound job.
//
// Locks: the sound lock guards the game-object id counters and serialises
// the bank requests; the bank lock (sound_banks.h) guards the bank request
// list. Whoever needs both takes the sound lock first and the bank lock
// second; nothing takes them the other way round (the kit's bank callbacks
// take the bank lock alone).

#include <cstdint>
#include <vector>

#include "core/jobs/job_type.h"
#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "core/time/hires_timer.h"
#include "audio/game_sound_objects.h"
#include "audio/sounds/hero_sounds.h"
#include "audio/sounds/sound_music.h"

class memory_heap;

// Starts the sound layer: its "audio" heap (growing, no small-block pools,
// 0x2A00000 bytes to begin with) is made on the first start; then the kit
// starts and the seven global objects register.
void game_sound_init();
// Ends the sound layer (stopping the kit first when it still runs); the audio
// heap gives its memory back.
void game_sound_term();
// Stops the kit; later calls do nothing.
void sound_engine_shutdown();
// True before start-up completes and after sound_engine_shutdown.
bool sound_is_shut_down();
inline constexpr uint32_t audio_heap_capacity = 0x2A00000;
// The sound layer's heap, null before the first start.
memory_heap* audio_heap();

// The window's focus: 1 (lost) posts "PAUSE_GAME" on the "GLOBAL" object,
// 0 (regained) "UNPAUSE_GAME"; nothing after shut-down.
void pause_sound(int pause);
bool game_sound_is_paused();

// The seven global sound objects, registered at start-up in this order with
// ids 0x10000000 to 0x10000006.
inline constexpr uint32_t sound_global_object_count = 7;
inline constexpr uint32_t sound_global_object_first = 0x10000000;
inline constexpr const char* sound_global_object_names[sound_global_object_count] = {
    "GLOBAL", "MENU", "ENVIRONMENT", "CUT_SCENE", "MUSIC", "LEFT_HERO_WEB", "RIGHT_HERO_WEB"};
// The id of the global object of that name (any case); "GLOBAL"'s when none.
uint32_t sound_find_global_object(const char* name);
// The next id of the global range (global objects, responses posted without
// an object), under the sound lock.
uint32_t sound_new_global_object_id();

// The sound lock (see above).
recursive_lock& sound_lock();

// The most moved-entity handles one sound frame takes (the moved-entity
// list's capacity).
inline constexpr uint32_t sound_moved_entity_capacity = 1600;

// The sound frame's view of the world, copied on the main thread by the app's
// frame before it submits the job: the job never reads the camera, the hero
// or the moved-entity list while the world frame writes them.
struct sound_frame_inputs {
  bool have_camera = false;
  bool have_hero = false;
  vector3d camera_position{0.0f, 0.0f, 0.0f};
  vector3d camera_z{0.0f, 0.0f, 1.0f};  // front
  vector3d camera_y{0.0f, 1.0f, 0.0f};  // top
  float camera_fov_degrees = 0.0f;
  vector3d hero_reference{0.0f, 0.0f, 0.0f};
  // The hero's tilt, footing and velocity for his wind sounds.
  hero_wind_inputs hero_wind;
  // The hero's fight for the music.
  sound_music_inputs music;
  // The mission manager's act (0 to 2; -1 before the first) and the game
  // clock's hour (0 to 23; -1 without a clock), for the ambience.
  int32_t act = -1;
  int32_t hour = -1;
  // The handles of the entities that moved, the first moved_count valid.
  uint32_t moved_count = 0;
  uint32_t moved[sound_moved_entity_capacity] = {};
  // The answers of their sound interfaces' entities, in the order the
  // interfaces advance.
  std::vector<sound_emitter_inputs> emitters;
};

// Waits for the sound job submitted since the last wait, if any.
void game_sound_wait_jobs_once(int a, int b);

// The game frame's sound work: the previous frame's sound job is waited for,
// dt kept for the next one, and this frame's job submitted with a copy of the
// inputs (run at once on the calling thread while jobs are off).
void stream_act_sound_banks(float dt);
void game_sound_wait_job(float dt);
void game_sound_submit_job(const sound_frame_inputs& inputs);
// The voices of the last sound frame waited for: the events the kit took
// between the last two waits of game_sound_wait_job (the main thread's posts
// in between and the whole of the job's), so the count is the same whether
// the job ran on a worker or at once. 0 before the second wait.
uint32_t sound_frame_voices();
// The frame itself: listener, moved entities, volumes, banks, render.
void game_sound_frame_advance(float dt, const sound_frame_inputs& inputs);

// The listener: front, top, position, as the kit takes them for listener 0.
void sound_set_listener(const vector3d& position, const vector3d& front, const vector3d& top);
vector3d sound_get_listener_position();
// The listener's position while the layer runs and a sound frame has placed
// it since the start; false otherwise (out left alone).
bool sound_listener_position(vector3d* out);
// The hero's reference position, copied by each frame (web shot sounds).
vector3d sound_hero_position();
// Microphone distance in front of the camera: fixed, or a value divided by
// tan of half the field of view (dynamic).
void sound_set_fixed_mic_zoom(float distance);
void sound_set_dynamic_mic_zoom(float value);
// The listener's distance in front of the camera for a field of view.
float sound_mic_distance(float fov_degrees);
// Seconds since start-up (vehicle sounds).
float sound_timer_seconds();

// Tests: called with 1 ... 13 as the sound frame reaches each of its steps.
void game_sound_set_step_observer_for_test(void (*observer)(int step));

// Posts a sound event by name on the "GLOBAL" object ("PAUSE_GAME",
// "UNPAUSE_GAME").
void sound_post_event(const char* name);
// The sound layer's start and end of a game session: the start loads the
// common banks and waits for them (30 s at most). TODO(audio): what the
// end-of-session step does is not known; it only records its call.
void sound_start_session();
void sound_end_session();
// True while a cut scene's sound plays.
extern bool sound_cut_scene_playing;

// The music mode the scripts choose (8 at start-up); 0 lets the hero's
// suit change post its gain sound. Setting it resets the intensity's bias
// and gain (sound_music.h).
int32_t sound_music_mode();
void sound_set_music_mode(int32_t mode);

// Sets "VOLUME_MASTER" to 0 (the credits play silent).
void sound_mute_master_volume();
// The music, sfx and voice volumes as a save keeps them (0 to 1, the
// options' 0 to 100 scaled), and back; a saved value outside 0 to 1 is
// reported and clamped.
void sound_saved_volumes(float out[3]);
void sound_restore_volumes(const float saved[3]);

// The pack streamer's waits keep the kit going: the bank queue and the
// render, when no sound job runs. Installed by game_sound_init.
void game_sound_wait_advance(float dt);

extern job_type game_sound_job_type;
