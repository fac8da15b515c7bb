#pragma once
// A record of one played sound event that game code and scripts can poll and
// cancel: which event, on which sound game object, the engine's playing id of
// the last post, and whether the event still plays. Combat states, the
// wall-grind state and the voice box embed one.
//
// TODO(audio): posting (name remapping through the entity's sound interface,
// the end-of-event callback that clears `active`) and the engine-side
// cancellation of the callback in clear() come with the sound layer.

#include <cstdint>

struct sound_response {
  uint32_t event;       // string_hash of the event name; 0: none
  uint32_t object;      // game object id to post on; 0: none yet
  uint32_t playing_id;  // of the last post; 0: none
  uint8_t active;       // from a successful post until the event ends
  uint8_t pad_[3];

  sound_response() : event(0), object(0), playing_id(0), active(0), pad_{} {}
  sound_response(uint32_t event_hash, uint32_t object_id)
      : event(event_hash), object(object_id), playing_id(0), active(0), pad_{} {}

  bool is_active() const { return active != 0; }
  // After in-place loading: nothing of a saved post is live.
  void init() {
    event = 0;
    object = 0;
    playing_id = 0;
    active = 0;
    pad_[0] = pad_[1] = pad_[2] = 0;
  }
  // Before the record's memory goes: the end-of-event callback of its
  // playing event may not fire into it any more.
  // TODO(audio): cancel the sound engine's callback of playing_id.
  void release() { active = 0; }
  // Forgets the event and stops tracking it.
  void clear() {
    event = 0;
    object = 0;
    playing_id = 0;
    active = 0;
  }
};
static_assert(sizeof(sound_response) == 16);
