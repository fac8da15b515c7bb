#include "audio/game_sound_objects.h"

#include <atomic>
#include <mutex>

#include "audio/game_sound.h"
#include "audio/sound_resources.h"
#include "core/base/process_flags.h"
#include "core/strings/string_hash.h"
#include "wwise/wwise.h"

bool sound_system_off = false;

constinit service_table<sound_entity_services> sound_entity{answering_nothing<sound_entity_services>()};

void sound_post_event_on_entity_and_global(entity_base* e, uint32_t event_hash) {
  if (e != nullptr) sound_entity().post_event(e, event_hash);
  sound_post_event(event_hash, sound_global_object_first);
}

namespace {

std::mutex g_calls_lock;
std::vector<sound_object_call>* g_calls = nullptr;
uint32_t g_next_object_id = sound_first_entity_object_id;
uint32_t g_calls_made = 0;
std::atomic<uint32_t> g_voices_started{0};

// The sound job (on a worker) and the world frame (the traffic's engine
// sounds, the scripts' posts) keep their calls at the same time, a few
// hundred nanoseconds each under the lock: a thread that finds it taken
// tries again for a few microseconds before it blocks, as a block gives its
// processor up and costs the holder a kernel call to wake it.
void keep(const sound_object_call& call) {
  for (int tries = 0; !g_calls_lock.try_lock(); ++tries) {
    if (tries == 256) {
      g_calls_lock.lock();
      break;
    }
    __builtin_ia32_pause();
  }
  std::lock_guard<std::mutex> guard(g_calls_lock, std::adopt_lock);
  static std::vector<sound_object_call> calls;
  g_calls = &calls;
  // A long run keeps only the recent calls, but always more than a frame
  // makes: the sound job places every moved entity (two calls each, over a
  // thousand in a full city), and a report that reads the fresh calls once a
  // frame must still find a post made before that pass.
  constexpr size_t kept_most = 8192;
  if (calls.size() >= kept_most) calls.erase(calls.begin(), calls.begin() + kept_most / 2);
  calls.push_back(call);
  ++g_calls_made;
}

const uint32_t kind_event = compute_string_hash("event");
const uint32_t kind_rtpc = compute_string_hash("rpcp");
const uint32_t kind_switch = compute_string_hash("switch");
const uint32_t kind_state = compute_string_hash("state");
const uint32_t name_default = compute_string_hash("DEFAULT");
const uint32_t event_global_pause = compute_string_hash("global_pause");
const uint32_t event_global_unpause = compute_string_hash("global_unpause");

}  // namespace

uint32_t sound_kind_event() { return kind_event; }
uint32_t sound_kind_rtpc() { return kind_rtpc; }
uint32_t sound_kind_switch() { return kind_switch; }
uint32_t sound_kind_state() { return kind_state; }

uint32_t sound_index_find_id_in(const sound_index_entry* entries, uint32_t count, uint32_t kind_hash,
                                uint32_t name_hash) {
  if (entries == nullptr) return 0;
  uint32_t low = 0;
  uint32_t high = count;
  while (low < high) {
    const uint32_t middle = (low + high) / 2;
    const uint32_t name = entries[middle].name;
    if (name < name_hash) {
      low = middle + 1;
    } else if (name > name_hash) {
      high = middle;
    } else {
      // Entries of one name lie together; the kind tells them apart.
      if (entries[middle].kind == kind_hash) return entries[middle].id;
      for (uint32_t i = middle + 1; i < count && entries[i].name == name_hash; ++i)
        if (entries[i].kind == kind_hash) return entries[i].id;
      for (uint32_t i = middle; i > 0 && entries[i - 1].name == name_hash; --i)
        if (entries[i - 1].kind == kind_hash) return entries[i - 1].id;
      return 0;
    }
  }
  return 0;
}

namespace {
const sound_index* g_test_index = nullptr;
}  // namespace

void sound_index_set_current_for_test(const sound_index* index) { g_test_index = index; }

uint32_t sound_index_find_id(uint32_t kind_hash, uint32_t name_hash) {
  const sound_index* index = g_test_index != nullptr ? g_test_index : sound_index_current();
  if (index == nullptr) return 0;
  return sound_index_find_id_in(index->entries.data, index->entries.count, kind_hash, name_hash);
}

uint32_t sound_new_game_object_id() {
  recursive_lock_guard guard(&sound_lock());
  return g_next_object_id++;
}

bool sound_register_game_object(uint32_t object) {
  return AK::SoundEngine::RegisterGameObj(object) == AK_Success;
}

void sound_unregister_game_object(uint32_t object) { AK::SoundEngine::UnregisterGameObj(object); }

void sound_release_game_object(uint32_t object) {
  AK::SoundEngine::StopAll(object);
  AK::SoundEngine::UnregisterGameObj(object);
}

void sound_stop_all(uint32_t object) { AK::SoundEngine::StopAll(object); }

void sound_set_position(uint32_t object, const vector3d& position, const vector3d& orientation) {
  keep({sound_object_call::position, object, 0, 0, 0.0f});
  const AkSoundPosition at{{position.x, position.y, position.z}, {orientation.x, orientation.y, orientation.z}};
  AK::SoundEngine::SetPosition(object, at, 0xFFFFFFFFu);
}

namespace {
std::atomic<float> g_mission_meter{0.0f};
std::atomic<float> g_boss_health{0.0f};
}  // namespace

void sound_set_mission_meter(float value) { g_mission_meter.store(value, std::memory_order_relaxed); }
float sound_mission_meter() { return g_mission_meter.load(std::memory_order_relaxed); }
void sound_set_boss_health(float value) { g_boss_health.store(value, std::memory_order_relaxed); }
float sound_boss_health() { return g_boss_health.load(std::memory_order_relaxed); }

uint32_t sound_voices_started() { return g_voices_started.load(std::memory_order_relaxed); }
void sound_note_voice_started() { g_voices_started.fetch_add(1, std::memory_order_relaxed); }

bool sound_post_event(uint32_t event_hash, uint32_t object) {
  keep({sound_object_call::post, object, event_hash, 0, 0.0f});
  if (pack_mode) return true;
  const uint32_t id = sound_index_find_id(kind_event, event_hash);
  if (id == 0) return false;
  if (AK::SoundEngine::PostEvent(id, object) != AK_INVALID_PLAYING_ID) {
    sound_note_voice_started();
    return true;
  }
  // The pause flow goes on whether or not the kit took its events.
  return event_hash == event_global_pause || event_hash == event_global_unpause;
}

bool sound_set_rtpc(uint32_t name_hash, float value, uint32_t object) {
  keep({sound_object_call::rtpc, object, name_hash, 0, value});
  AK::SoundEngine::SetRTPCValue(sound_index_find_id(kind_rtpc, name_hash), value, object);
  return true;
}

bool sound_set_switch(uint32_t group_hash, uint32_t state_hash, uint32_t object) {
  keep({sound_object_call::set_switch, object, group_hash, state_hash, 0.0f});
  const uint32_t group = sound_index_find_id(kind_switch, group_hash);
  const uint32_t value = state_hash == name_default ? 0 : sound_index_find_id(kind_switch, state_hash);
  if (group == 0 || value == 0) return false;
  return AK::SoundEngine::SetSwitch(group, value, object) == AK_Success;
}

bool sound_set_state(uint32_t group_hash, uint32_t state_hash) {
  keep({sound_object_call::set_state, 0, group_hash, state_hash, 0.0f});
  const uint32_t group = sound_index_find_id(kind_state, group_hash);
  const uint32_t value = state_hash == name_default ? 0 : sound_index_find_id(kind_state, state_hash);
  if (group == 0 || value == 0) return false;
  return AK::SoundEngine::SetState(group, value) == AK_Success;
}

// The occlusion is always 0 from the entities' frame; the listener goes in
// the state word.
void sound_set_obstruction(uint32_t object, uint32_t listener, float obstruction, float occlusion) {
  keep({sound_object_call::obstruction, object, 0, listener, obstruction});
  AK::SoundEngine::SetObjectObstructionAndOcclusion(object, listener, obstruction, occlusion);
}

std::vector<sound_object_call> sound_object_calls() {
  std::lock_guard<std::mutex> guard(g_calls_lock);
  return g_calls != nullptr ? *g_calls : std::vector<sound_object_call>();
}

std::vector<sound_object_call> sound_object_calls_since(uint32_t seen, uint32_t* made) {
  std::lock_guard<std::mutex> guard(g_calls_lock);
  if (made != nullptr) *made = g_calls_made;
  if (g_calls == nullptr) return {};
  const size_t fresh = g_calls_made - seen;
  const size_t first = g_calls->size() > fresh ? g_calls->size() - fresh : 0;
  return std::vector<sound_object_call>(g_calls->begin() + static_cast<std::ptrdiff_t>(first), g_calls->end());
}

uint32_t sound_object_calls_made() {
  std::lock_guard<std::mutex> guard(g_calls_lock);
  return g_calls_made;
}

void sound_object_calls_clear() {
  std::lock_guard<std::mutex> guard(g_calls_lock);
  if (g_calls != nullptr) g_calls->clear();
}
