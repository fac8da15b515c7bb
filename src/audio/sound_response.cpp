#include "audio/sound_response.h"

#include "audio/game_sound.h"
#include "audio/game_sound_objects.h"
#include "wwise/wwise.h"

namespace {

void end_of_event(AkCallbackType type, AkCallbackInfo* info) {
  sound_response::on_end_of_event(static_cast<uint32_t>(type), info);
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
  }
  playing_id = AK::SoundEngine::PostEvent(id, object, AK_EndOfEvent | AK_EnableGetSourcePlayPosition, end_of_event,
                                          this);
  __atomic_store_n(&active, static_cast<uint8_t>(playing_id != 0), __ATOMIC_RELEASE);
  if (playing_id != 0) sound_note_voice_started();
}

void sound_response::clear() {
  event = 0;
  object = 0;
  // The kit waits for a callback of this post already running, so nothing
  // writes into the record once this returns.
  if (playing_id != 0) AK::SoundEngine::CancelEventCallback(playing_id);
  playing_id = 0;
  __atomic_store_n(&active, static_cast<uint8_t>(0), __ATOMIC_RELEASE);
}

void sound_response::on_end_of_event(uint32_t callback_type, AkCallbackInfo* info) {
  if ((callback_type & AK_EndOfEvent) == 0 || info == nullptr || info->pCookie == nullptr) return;
  sound_response* response = static_cast<sound_response*>(info->pCookie);
  __atomic_store_n(&response->active, static_cast<uint8_t>(0), __ATOMIC_RELEASE);
}
