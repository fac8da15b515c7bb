#include "audio/game_sound.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

#include "audio/sounds/cut_scene_sound.h"
#include "audio/game_sound_objects.h"
#include "audio/sounds/hero_sounds.h"
#include "audio/sounds/sound_ambience.h"
#include "audio/sound_banks.h"
#include "audio/sound_file_io.h"
#include "audio/sounds/sound_music.h"
#include "common/call_log.h"
#include "core/base/process_flags.h"
#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "core/options/program_options.h"
#include "core/strings/string_hash.h"
#include "wwise/wwise.h"
#include "wwise/wwise_io.h"

namespace {

bool paused = false;
memory_heap* audio_heap_object = nullptr;
recursive_lock g_sound_lock{};
bool g_shut_down = true;
uint32_t g_next_global_id = sound_global_object_first;
uint32_t g_global_ids[sound_global_object_count] = {};
AK::IAkStreamMgr* g_stream_manager = nullptr;
hires_timer g_sound_timer;

// Listener 0 as the kit takes it: front, top, position.
vector3d g_listener[3] = {{0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
bool g_listener_placed = false;
vector3d g_hero_position{0.0f, 0.0f, 0.0f};
float g_mic_value = 0.0f;
int32_t g_mic_mode = 0;  // 0 fixed, 1 dynamic
// The volumes last sent; -1 so that the first frame sends all four.
float g_volume_mirror[4] = {-1.0f, -1.0f, -1.0f, -1.0f};

// The job's inputs: written by the main thread before the submit, read by
// the job; the submit never overlaps a running job (it waits first).
float g_job_dt = 0.0f;
sound_frame_inputs g_job_inputs;
bool g_waited = true;
// The voices counted at the last wait of game_sound_wait_job, and the count
// of the frame that wait ended (main thread only).
uint32_t g_voices_at_wait = 0;
bool g_voices_waited = false;
uint32_t g_frame_voices = 0;

void (*g_step_observer)(int step) = nullptr;
void step(int n) {
  if (g_step_observer != nullptr) g_step_observer(n);
}

void game_sound_jq_callback(jq_job*) { game_sound_frame_advance(g_job_dt, g_job_inputs); }

AkVector ak(const vector3d& v) { return AkVector{v.x, v.y, v.z}; }

void wait_if_needed(bool set_work_event, bool set_second_event) {
  if (g_waited) return;
  game_sound_job_type.wait(set_work_event, set_second_event);
  g_waited = true;
}

// The kit's own messages (a bank whose file is missing or bad) reach the
// debug reporter like the game's.
void report_kit_message(const char* message) { debug_printf("%s\n", message); }

void sound_engine_init() {
  AK::Monitor::SetLocalOutput(report_kit_message);
  AkMemSettings memory{};
  memory.uMaxNumPools = 50;
  AK::MemoryMgr::Init(&memory);
  // The I/O object's folders and device: its start clears them and takes
  // the language folder of the porting library's language.
  AkStreamMgrSettings stream{};
  stream.uMemorySize = 32768;
  g_stream_manager = AK::StreamMgr::Create(stream);
  low_level_io_init();
  AkInitSettings init;
  AK::SoundEngine::GetDefaultInitSettings(init);
  init.words[12 / 4] = 0x680000;
  init.words[28 / 4] = 0x50000;
  AkPlatformInitSettings platform_init;
  AK::SoundEngine::GetDefaultPlatformInitSettings(platform_init);
  platform_init.words[12 / 4] = 0x8000;
  platform_init.words[24 / 4] = 0x8000;
  platform_init.words[28 / 4] = 0x580000;
  AK::SoundEngine::Init(&init, &platform_init);
  AkMusicSettings music;
  AK::MusicEngine::GetDefaultInitSettings(music);
  AK::MusicEngine::Init(&music);
  // Parametric EQ, silence source, delay, compressor, peak limiter, FDN
  // reverb; the stand-in kit has no plug-in code behind them.
  static const AkUInt32 plugins[6][2] = {{3, 0x69}, {2, 0x65}, {3, 0x6A}, {3, 0x6C}, {3, 0x6E}, {3, 0x73}};
  for (const auto& p : plugins) AK::SoundEngine::RegisterPlugin(p[0], 0, p[1], nullptr, nullptr);
}

}  // namespace

void game_sound_set_step_observer_for_test(void (*observer)(int step)) { g_step_observer = observer; }

memory_heap* audio_heap() { return audio_heap_object; }
recursive_lock& sound_lock() { return g_sound_lock; }
bool sound_is_shut_down() { return g_shut_down; }

void game_sound_init() {
  platform::call_log_record("engine", "game_sound_init");
  // A new run's sound frames count from its own first wait.
  g_voices_waited = false;
  g_frame_voices = 0;
  // The heap list never lets a heap go, so the sound layer's heap is made
  // once, its object taken from the default heap, and kept for the process;
  // a start after a shut-down gives it back the memory the shut-down
  // released.
  if (audio_heap_object == nullptr) {
    void* storage = heap_alloc(sizeof(memory_heap));
    if (storage != nullptr)
      audio_heap_object = new (storage) memory_heap("audio", memory_heap_kind_growing, 0, audio_heap_capacity, nullptr);
  } else {
    audio_heap_object->make_mspace();
  }
  sound_engine_init();
  {
    recursive_lock_guard guard(&g_sound_lock);
    g_next_global_id = sound_global_object_first;
  }
  for (uint32_t i = 0; i < sound_global_object_count; ++i) {
    g_global_ids[i] = sound_new_global_object_id();
    AK::SoundEngine::RegisterGameObj(g_global_ids[i]);
  }
  for (float& v : g_volume_mirror) v = -1.0f;
  g_mic_value = 0.0f;
  g_mic_mode = 0;
  g_listener_placed = false;
  sound_banks_reset();
  sound_ambience_state().reset();
  sound_music().reset();
  sound_modulators_reset(false);
  sound_hero_wind().reset();
  cut_scene_sound_reset();
  g_sound_timer.restart();
  g_shut_down = false;
}

void game_sound_wait_advance(float) {
  if (g_shut_down) return;
  wait_if_needed(false, true);
  sound_bank_process_queue();
  AK::SoundEngine::RenderAudio();
}

void sound_engine_shutdown() {
  if (g_shut_down) return;
  g_shut_down = true;
  wait_if_needed(false, true);
  sound_hero_wind().stop(sound_hero_wind().last_hero);
  AK::MusicEngine::Term();
  AK::SoundEngine::Term();
  if (g_stream_manager != nullptr) g_stream_manager->Destroy();
  g_stream_manager = nullptr;
  low_level_io_term();
  AK::MemoryMgr::Term();
}

void game_sound_term() {
  platform::call_log_record("engine", "game_sound_term");
  sound_engine_shutdown();
  wait_if_needed(false, true);
  sound_modulators_reset(true);
  cut_scene_sound_release();
  if (audio_heap_object != nullptr) audio_heap_object->destroy_mspace();
}

uint32_t sound_new_global_object_id() {
  recursive_lock_guard guard(&g_sound_lock);
  return g_next_global_id++;
}

uint32_t sound_find_global_object(const char* name) {
  if (name != nullptr)
    for (uint32_t i = 0; i < sound_global_object_count; ++i)
      if (strcasecmp(name, sound_global_object_names[i]) == 0) return sound_global_object_first + i;
  return sound_global_object_first;
}

void pause_sound(int pause) {
  platform::call_log_record("engine", "pause_sound", std::to_string(pause));
  paused = pause != 0;
  if (g_shut_down) return;
  sound_post_event(compute_string_hash(paused ? "PAUSE_GAME" : "UNPAUSE_GAME"), sound_global_object_first);
}

bool game_sound_is_paused() { return paused; }

void sound_set_listener(const vector3d& position, const vector3d& front, const vector3d& top) {
  g_listener[0] = front;
  g_listener[1] = top;
  g_listener[2] = position;
  g_listener_placed = true;
  AkListenerPosition listener{ak(front), ak(top), ak(position)};
  AK::SoundEngine::SetListenerPosition(listener, 0);
}

vector3d sound_get_listener_position() { return g_listener[2]; }

bool sound_listener_position(vector3d* out) {
  if (g_shut_down || !g_listener_placed) return false;
  if (out != nullptr) *out = g_listener[2];
  return true;
}
vector3d sound_hero_position() { return g_hero_position; }

void sound_set_fixed_mic_zoom(float distance) {
  g_mic_value = distance;
  g_mic_mode = 0;
}

void sound_set_dynamic_mic_zoom(float value) {
  g_mic_value = value;
  g_mic_mode = 1;
}

float sound_mic_distance(float fov_degrees) {
  if (g_mic_mode == 0) return g_mic_value;
  const float angle = std::fmin(fov_degrees * 0.0174533f, 1.5f);
  const float t = std::tan(angle);
  // A field of view of (nearly) nothing would put the listener at infinity;
  // the stored value serves as the distance then.
  if (!(std::fabs(t) >= 1e-4f)) return g_mic_value;
  return g_mic_value / t;
}

float sound_timer_seconds() { return g_sound_timer.elapsed_seconds(); }

void game_sound_frame_advance(float dt, const sound_frame_inputs& in) {
  step(1);
  if (!in.have_camera || !in.have_hero) return;
  step(2);
  const vector3d p = in.camera_position, f = in.camera_z, u = in.camera_y;
  step(3);
  const float d = sound_mic_distance(in.camera_fov_degrees);
  step(4);
  sound_set_listener(vector3d(p.x + d * f.x, p.y + d * f.y, p.z + d * f.z), f, u);
  step(5);
  g_hero_position = in.hero_reference;
  step(6);
  sound_entity().moved_entities_advance(dt, in.emitters.data(), static_cast<uint32_t>(in.emitters.size()));
  step(7);
  sound_emitters_update(sound_get_listener_position());
  step(8);
  sound_ambience_state().frame_advance(dt, in.act, in.hour, sound_get_listener_position());
  step(9);
  sound_music().frame_advance(dt, in.music);
  step(10);
  sound_hero_wind().frame_advance(dt, in.hero_wind, in.hero_reference);
  step(11);
  static const char* const rtpcs[4] = {"master_volume", "music_volume", "sfx_volume", "voice_volume"};
  const float volumes[4] = {option_volume_master.value, option_volume_music.value, option_volume_sfx.value,
                            option_volume_voice.value};
  for (int i = 0; i < 4; ++i) {
    if (volumes[i] == g_volume_mirror[i]) continue;
    g_volume_mirror[i] = volumes[i];
    sound_set_rtpc(compute_string_hash(rtpcs[i]), volumes[i], 0xFFFFFFFFu);
  }
  step(12);
  sound_bank_process_queue();
  step(13);
  AK::SoundEngine::RenderAudio();
}

void game_sound_wait_jobs_once(int a, int b) { wait_if_needed(a != 0, b != 0); }

job_type game_sound_job_type{"game_sound_jqCallback", game_sound_jq_callback,
                             [](job_type&) { g_waited = true; }};

bool sound_cut_scene_playing = false;

// The act's banks load one kit operation at a time, each started when the
// last one's completion came in: the frame starts the next one itself, ahead
// of its sound job, so an act change's banks move on every frame the game
// runs, the sound job or not.
void stream_act_sound_banks(float dt) {
  frame_trace("stream_act_sound_banks", dt);
  if (g_shut_down) return;
  sound_bank_process_queue();
}

void game_sound_wait_job(float dt) {
  frame_trace("game_sound_wait_job", dt);
  wait_if_needed(false, true);
  g_job_dt = dt;
  const uint32_t voices = sound_voices_started();
  g_frame_voices = g_voices_waited ? voices - g_voices_at_wait : 0;
  g_voices_at_wait = voices;
  g_voices_waited = true;
}

uint32_t sound_frame_voices() { return g_frame_voices; }

void game_sound_submit_job(const sound_frame_inputs& inputs) {
  frame_trace("game_sound_submit_job");
  wait_if_needed(false, true);
  if (g_shut_down) return;
  g_job_inputs = inputs;
  jq_job job{};
  g_waited = false;
  // Runs at once on this thread while jobs are off; the wait then returns
  // at once.
  game_sound_job_type.submit(job, 2);
  if (jobs_enabled && game_sound_job_type.registered()) jq_wake_workers();
}

void sound_post_event(const char* name) {
  stub_call("sound_post_event", std::string(name));
  if (g_shut_down) return;
  sound_post_event(compute_string_hash(name), sound_global_object_first);
}

void sound_start_session() {
  stub_call("sound_start_session");
  if (!g_shut_down) sound_load_common_banks_and_wait(g_sound_timer);
}
void sound_end_session() { stub_call("sound_end_session"); }

void sound_mute_master_volume() { option_volume_master.value = 0.0f; }

namespace {
development_option<float>* const saved_volume_options[3] = {&option_volume_music, &option_volume_sfx,
                                                             &option_volume_voice};
}  // namespace

void sound_saved_volumes(float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = saved_volume_options[i]->value / 100.0f;
}

void sound_restore_volumes(const float saved[3]) {
  for (int i = 0; i < 3; ++i) {
    float v = saved[i];
    if (!(v >= 0.0f && v <= 1.0f)) {
      debug_printf("sound: saved volume %d is %g, outside 0 to 1; clamped\n", i, static_cast<double>(v));
      v = v > 1.0f ? 1.0f : 0.0f;
    }
    saved_volume_options[i]->value = v * 100.0f;
  }
}


