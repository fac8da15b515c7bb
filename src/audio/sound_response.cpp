#include "audio/sound_response.h"

#include "audio/game_sound.h"
#include "audio/game_sound_objects.h"
#include "core/files/nfl_handle_pool.h"
#include "core/locks/recursive_lock.h"
#include "wwise/wwise.h"

namespace {

void end_of_event(AkCallbackType type, AkCallbackInfo* info) {
  sound_response::on_end_of_event(static_cast<uint32_t>(type), info);
}

// The records behind the scripts' handles. They are never freed to the
// heap: a record's memory stays a response's, so a late look-up reads a
// free record's node and finds no match.
struct handle_record {
  sound_response response;
  nfl_pool_node node;  // last: the pool finds it at the record's end
};
static_assert(sizeof(handle_record) == 28);

recursive_lock g_handles_lock{};
handle_record g_handle_records[sound_response_handle_capacity];
nfl_handle_pool g_handles;
bool g_handles_made = false;

// Under g_handles_lock.
nfl_handle_pool* handles() {
  if (!g_handles_made) {
    nfl_pool_create(&g_handles, g_handle_records, sizeof(handle_record), sound_response_handle_capacity);
    g_handles_made = true;
  }
  return &g_handles;
}

}  // namespace

sound_response sound_response::for_entity(entity_base* e, uint32_t event_hash) {
  uint32_t remapped = 0, object = 0;
  if (e == nullptr || !sound_entity().event_and_object(e, event_hash, &remapped, &object)) return sound_response();
  return sound_response(remapped, object);
}

void sound_response::post() {
  if (event == 0) return;
  const uint32_t id = sound_index_find_id(sound_kind_event(), event);
  if (id == 0) return;
  if (object == 0) {
    object = sound_new_global_object_id();
    AK::SoundEngine::RegisterGameObj(object);
    own_object = 1;
  }
  playing_id = AK::SoundEngine::PostEvent(id, object, AK_EndOfEvent | AK_EnableGetSourcePlayPosition, end_of_event,
                                          this);
  __atomic_store_n(&active, static_cast<uint8_t>(playing_id != 0), __ATOMIC_RELEASE);
  if (playing_id != 0) sound_note_voice_started();
}

void sound_response::clear() {
  // The kit waits for a callback of this post already running, so nothing
  // writes into the record once this returns.
  if (playing_id != 0) AK::SoundEngine::CancelEventCallback(playing_id);
  playing_id = 0;
  __atomic_store_n(&active, static_cast<uint8_t>(0), __ATOMIC_RELEASE);
  if (own_object != 0 && object != 0) sound_release_game_object(object);
  own_object = 0;
  event = 0;
  object = 0;
}

void sound_response::on_end_of_event(uint32_t callback_type, AkCallbackInfo* info) {
  if ((callback_type & AK_EndOfEvent) == 0 || info == nullptr || info->pCookie == nullptr) return;
  sound_response* response = static_cast<sound_response*>(info->pCookie);
  __atomic_store_n(&response->active, static_cast<uint8_t>(0), __ATOMIC_RELEASE);
}

uint32_t sound_response_handle_make(const sound_response& made) {
  recursive_lock_guard guard(&g_handles_lock);
  auto* record = static_cast<handle_record*>(nfl_pool_take(handles()));
  if (record == nullptr) return 0;
  record->response = made;
  return static_cast<uint32_t>(nfl_pool_handle(&g_handles, record));
}

sound_response* sound_response_from_handle(uint32_t handle) {
  if (handle == 0) return nullptr;
  recursive_lock_guard guard(&g_handles_lock);
  auto* record = static_cast<handle_record*>(nfl_pool_lookup(handles(), static_cast<int32_t>(handle)));
  return record != nullptr ? &record->response : nullptr;
}

bool sound_response_handle_free(uint32_t handle) {
  if (handle == 0) return false;
  recursive_lock_guard guard(&g_handles_lock);
  auto* record = static_cast<handle_record*>(nfl_pool_lookup(handles(), static_cast<int32_t>(handle)));
  if (record == nullptr) return false;
  // Cleared before the record can be taken again, so the kit's callback of
  // its last post never reaches the next response kept there.
  record->response.clear();
  record->response = sound_response();
  nfl_pool_release(&g_handles, record);
  return true;
}

uint32_t sound_response_handles_in_use() {
  recursive_lock_guard guard(&g_handles_lock);
  return nfl_pool_used_count(handles());
}
