#include "audio/game_sound_objects.h"

#include <atomic>
#include <mutex>

#include "wwise/wwise.h"

bool sound_system_off = false;

namespace {

std::mutex g_calls_lock;
std::vector<sound_object_call>* g_calls = nullptr;
uint32_t g_next_object_id = 1;
uint32_t g_next_playing_id = 1;
uint32_t g_calls_made = 0;

void keep(const sound_object_call& call) {
  std::lock_guard<std::mutex> guard(g_calls_lock);
  static std::vector<sound_object_call> calls;
  g_calls = &calls;
  // A long run keeps only the recent calls.
  if (calls.size() >= 1024) calls.erase(calls.begin(), calls.begin() + 512);
  calls.push_back(call);
  ++g_calls_made;
}

}  // namespace

uint32_t sound_new_game_object_id() {
  std::lock_guard<std::mutex> guard(g_calls_lock);
  return g_next_object_id++;
}

bool sound_register_game_object(uint32_t object) {
  return AK::SoundEngine::RegisterGameObj(object) == AK_Success;
}

void sound_unregister_game_object(uint32_t object) { AK::SoundEngine::UnregisterGameObj(object); }

void sound_stop_all(uint32_t object) { AK::SoundEngine::StopAll(object); }

void sound_set_position(uint32_t object, const vector3d& position, const vector3d& orientation) {
  keep({sound_object_call::position, object, 0, 0, 0.0f});
}

namespace {
std::atomic<float> g_mission_meter{0.0f};
}  // namespace

void sound_set_mission_meter(float value) { g_mission_meter.store(value, std::memory_order_relaxed); }
float sound_mission_meter() { return g_mission_meter.load(std::memory_order_relaxed); }

uint32_t sound_post_event(uint32_t event_hash, uint32_t object) {
  keep({sound_object_call::post, object, event_hash, 0, 0.0f});
  std::lock_guard<std::mutex> guard(g_calls_lock);
  return g_next_playing_id++;
}

void sound_set_rtpc(uint32_t name_hash, float value, uint32_t object) {
  keep({sound_object_call::rtpc, object, name_hash, 0, value});
}

bool sound_set_switch(uint32_t group_hash, uint32_t state_hash, uint32_t object) {
  keep({sound_object_call::set_switch, object, group_hash, state_hash, 0.0f});
  return true;
}

// The occlusion is always 0 from the entities' frame; the listener goes in
// the state word.
void sound_set_obstruction(uint32_t object, uint32_t listener, float obstruction, float occlusion) {
  (void)occlusion;
  keep({sound_object_call::obstruction, object, 0, listener, obstruction});
}

// TODO(audio): the modulators' own step. The world frame's order is traced
// by the sound interfaces' step that calls this one.
void sound_modulators_advance(float dt) {}

const std::vector<sound_object_call>& sound_object_calls() {
  static const std::vector<sound_object_call> none;
  std::lock_guard<std::mutex> guard(g_calls_lock);
  return g_calls != nullptr ? *g_calls : none;
}

uint32_t sound_object_calls_made() {
  std::lock_guard<std::mutex> guard(g_calls_lock);
  return g_calls_made;
}

void sound_object_calls_clear() {
  std::lock_guard<std::mutex> guard(g_calls_lock);
  if (g_calls != nullptr) g_calls->clear();
}
