#pragma once
// The sound layer's game objects as entities' sound interfaces use them:
// ids, registration with the sound kit, position, events, parameters,
// switches, and the 64 modulators.
//
// TODO(audio): the layer's name tables (an event, parameter or switch name
// hash to the kit's id), the kit's event posting, RTPCs, switches and
// positions, and the modulators' own work. Until then these calls are
// recorded (call log, "engine" channel) and kept in a list that tests read;
// registration goes to the sound kit.

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"

// True while the sound system is switched off: nothing registers.
extern bool sound_system_off;

// The next game object id (ids start at 1 and never repeat).
uint32_t sound_new_game_object_id();
bool sound_register_game_object(uint32_t object);
void sound_unregister_game_object(uint32_t object);
void sound_stop_all(uint32_t object);
void sound_set_position(uint32_t object, const vector3d& position, const vector3d& orientation);

// The playing id of the posted event; 0 when it could not be posted.
uint32_t sound_post_event(uint32_t event_hash, uint32_t object);
void sound_set_rtpc(uint32_t name_hash, float value, uint32_t object);
bool sound_set_switch(uint32_t group_hash, uint32_t state_hash, uint32_t object);
// The object's obstruction and occlusion toward a listener (0 to 1).
void sound_set_obstruction(uint32_t object, uint32_t listener, float obstruction, float occlusion);

inline constexpr uint32_t sound_modulator_count = 64;
// Advances the 64 modulators by dt.
void sound_modulators_advance(float dt);

// The mission meter's value, stored for the sound layer's own logic (the
// script-driven HUD meter sets it); nothing else happens.
void sound_set_mission_meter(float value);
float sound_mission_meter();

// What the sound layer was asked, in order (for tests).
struct sound_object_call {
  enum kind_t : uint32_t { post, rtpc, set_switch, position, obstruction } kind;
  uint32_t object;
  uint32_t name;   // event, parameter or switch group
  uint32_t state;  // switch state
  float value;     // parameter value; the obstruction
};
// The recent calls (a long run keeps only the latest few hundred).
const std::vector<sound_object_call>& sound_object_calls();
// How many calls were made in all, so a reader that looks every frame knows
// how many at the end of the list are new to it.
uint32_t sound_object_calls_made();
void sound_object_calls_clear();
