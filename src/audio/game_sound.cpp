#include "audio/game_sound.h"

#include <new>
#include <string>

#include "common/call_log.h"
#include "core/base/stub_log.h"
#include "core/memory/heap.h"

namespace {
bool paused = false;
memory_heap* audio_heap_object = nullptr;
}  // namespace

memory_heap* audio_heap() { return audio_heap_object; }

void game_sound_init() {
  platform::call_log_record("engine", "game_sound_init");
  // The heap list never lets a heap go, so the sound layer's heap is made
  // once, its object taken from the default heap, and kept for the process.
  if (audio_heap_object == nullptr) {
    void* storage = heap_alloc(sizeof(memory_heap));
    if (storage != nullptr)
      audio_heap_object = new (storage) memory_heap("audio", memory_heap_kind_growing, 0, audio_heap_capacity, nullptr);
  }
  // TODO(audio): a start after a shut-down finds the heap without its
  // memory; the sound kit's banks will need it made again then.
}

void game_sound_term() {
  platform::call_log_record("engine", "game_sound_term");
  if (audio_heap_object != nullptr) audio_heap_object->destroy_mspace();
}

void pause_sound(int pause) {
  platform::call_log_record("engine", "pause_sound", std::to_string(pause));
  paused = pause != 0;
}

bool game_sound_is_paused() { return paused; }

// TODO(audio): the sound job that game_sound_submit_job queues.
void game_sound_wait_jobs_once(int a, int b) { game_sound_job_type.wait(a != 0, b != 0); }

job_type game_sound_job_type{"game_sound_jqCallback", nullptr};

bool sound_cut_scene_playing = false;

void stream_act_sound_banks(float dt) { frame_trace("stream_act_sound_banks", dt); }
void game_sound_wait_job(float dt) { frame_trace("game_sound_wait_job", dt); }
void game_sound_submit_job() { frame_trace("game_sound_submit_job"); }
void sound_post_event(const char* name) { stub_call("sound_post_event", std::string(name)); }
void sound_start_session() { stub_call("sound_start_session"); }
void sound_end_session() { stub_call("sound_end_session"); }

namespace {
int32_t music_mode = 0;
}  // namespace

int32_t sound_music_mode() { return music_mode; }
void sound_set_music_mode(int32_t mode) { music_mode = mode; }
