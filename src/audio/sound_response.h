#pragma once
// A record of one played sound event that game code and scripts can poll and
// cancel: which event, on which sound game object, the kit's playing id of
// the last post, and whether the event still plays. Combat states, the
// wall-grind state and the voice box embed one.
//
// The kit's end-of-event callback clears `active` from the kit's callback
// thread; clear() cancels that callback and returns only once a callback
// already running has finished, so a record may be freed right after it.

#include <cstdint>

struct AkCallbackInfo;
class entity_base;

struct sound_response {
  uint32_t event;       // string_hash of the event name; 0: none
  uint32_t object;      // game object id to post on; 0: none yet
  uint32_t playing_id;  // of the last post; 0: none
  uint8_t active;       // from a successful post until the event ends
  uint8_t own_object;   // the object is the one the first post registered
  uint8_t pad_[2];

  sound_response() : event(0), object(0), playing_id(0), active(0), own_object(0), pad_{} {}
  sound_response(uint32_t event_hash, uint32_t object_id)
      : event(event_hash), object(object_id), playing_id(0), active(0), own_object(0), pad_{} {}

  // The response of an entity's sound interface: the interface's own name
  // for the event, on the interface's game object (taken on first use). An
  // entity without a sound interface gets an empty response, which posts
  // nothing.
  static sound_response for_entity(entity_base* e, uint32_t event_hash);

  bool is_active() const { return __atomic_load_n(&active, __ATOMIC_ACQUIRE) != 0; }
  // After in-place loading: nothing of a saved post is live.
  void init() {
    event = 0;
    object = 0;
    playing_id = 0;
    active = 0;
    own_object = 0;
    pad_[0] = pad_[1] = 0;
  }
  // Posts the event (nothing when it is 0 or absent from the sound index).
  // Without an object the response takes a new global-range id at its first
  // post, registers it and keeps it.
  void post();
  // Before the record's memory goes: the end-of-event callback of its
  // playing event may not fire into it any more.
  void release() { clear(); }
  // Forgets the event and stops tracking it. An object the response
  // registered itself is released (what plays on it stops): nothing else
  // knows its id.
  void clear();
  // The kit's end-of-event callback; the cookie is the response.
  static void on_end_of_event(uint32_t callback_type, AkCallbackInfo* info);
};
static_assert(sizeof(sound_response) == 16);

// ---- the responses scripts hold ----
// Scripts keep their responses by handle, never by address: a handle carries
// its record's generation, so one kept after its response went (destroyed
// twice, destroyed by another script, released when its instance ended) or a
// number a script made up names no response, and reads as a null one.
inline constexpr uint32_t sound_response_handle_capacity = 1024;
// A new response, a copy of `made`: its handle, 0 when every record is taken.
uint32_t sound_response_handle_make(const sound_response& made);
// The response a handle names; null for 0 and for any handle that names
// none. Valid until the handle is freed.
sound_response* sound_response_from_handle(uint32_t handle);
// Clears the response (its end-of-event callback cancelled, one already
// running waited for) and frees its record; false, nothing done, for a
// handle that names none.
bool sound_response_handle_free(uint32_t handle);
// How many records are taken (tests, reports).
uint32_t sound_response_handles_in_use();
