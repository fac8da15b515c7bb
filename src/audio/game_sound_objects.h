#pragma once
// The sound API that game code calls: names (string_hash of their text) to
// the kit's ids through the loaded sound index, game-object ids, and the
// kit's events, RTPCs, switches, states and positions.
//
// Every call is also kept in a list that tests and the demo report read.

#include <cstdint>
#include <vector>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class entity_base;

// What one moved entity's sound interface reads of its entity in the sound
// frame, copied on the main thread when the frame's job is submitted: the
// job runs while the world frame moves, animates and settles the entities,
// so it never reads them itself. The interface is found again by the handle
// of the entity the moved-entity list holds (under the world entity list's
// lock) and is known by its address: the entity's own, or a conglomerate
// child's (member set).
struct sound_emitter_inputs {
  uint32_t handle = 0;
  const void* interface_key = nullptr;
  bool member = false;
  // The owner's answers; none when the interface had no owner or played
  // nothing at the copy.
  bool have_owner = false;
  bool hero = false;
  vector3d emitter_position{0.0f, 0.0f, 0.0f};
  vector3d emitter_orientation{0.0f, 0.0f, 1.0f};
  vector3d owner_position{0.0f, 0.0f, 0.0f};
  // The floor: whether the owner has a standing interface, and the terrain
  // index of what it stands on (-1 when it stands on nothing).
  bool have_standing = false;
  int32_t terrain = -1;
};

// True while the sound system is switched off: nothing registers.
extern bool sound_system_off;

// The kinds of the sound index, by string_hash of their word.
uint32_t sound_kind_event();
uint32_t sound_kind_rtpc();  // the index's word is "rpcp"
uint32_t sound_kind_switch();
uint32_t sound_kind_state();

// The kit's id of a name of that kind in the current sound index; 0 when no
// index is loaded or the pair is absent.
uint32_t sound_index_find_id(uint32_t kind_hash, uint32_t name_hash);
// Tests: while set, the lookups read this index instead of the loaded one;
// null goes back to the loaded one.
struct sound_index;
void sound_index_set_current_for_test(const sound_index* index);
// The same over a given index's sorted entries.
struct sound_index_entry;
uint32_t sound_index_find_id_in(const sound_index_entry* entries, uint32_t count, uint32_t kind_hash,
                                uint32_t name_hash);

// The next entity game object id (from 256, never repeating), under the
// sound lock.
inline constexpr uint32_t sound_first_entity_object_id = 256;
uint32_t sound_new_game_object_id();
bool sound_register_game_object(uint32_t object);
void sound_unregister_game_object(uint32_t object);
// Stops the object's sounds, then unregisters it.
void sound_release_game_object(uint32_t object);
void sound_stop_all(uint32_t object);
void sound_set_position(uint32_t object, const vector3d& position, const vector3d& orientation);

// False when the event is absent from the index or the kit refused it (the
// pause events answer true even then, so the pause flow goes on).
bool sound_post_event(uint32_t event_hash, uint32_t object);
// The voices the kit has taken since start-up: the events it gave a playing
// id, posted through sound_post_event or a sound_response. The kit sets no
// limit to how many play at once; each one ends at the render after its
// post. Counted from either thread.
uint32_t sound_voices_started();
void sound_note_voice_started();
// Always true; a parameter absent from the index goes to the kit with id 0.
bool sound_set_rtpc(uint32_t name_hash, float value, uint32_t object);
// False when either name is absent or the value is "DEFAULT".
bool sound_set_switch(uint32_t group_hash, uint32_t state_hash, uint32_t object);
bool sound_set_state(uint32_t group_hash, uint32_t state_hash);
// Posts the event through the entity's sound interface when it has one (its
// own name for the event, on its own object), then on the "GLOBAL" object.
void sound_post_event_on_entity_and_global(entity_base* e, uint32_t event_hash);

// What the layer asks of the entity sound interfaces above it; the area that
// owns them installs the answers. Defaults: no entity has a sound interface,
// and the moved entities' step does nothing.
struct sound_entity_services {
  // The entity's own name for the event (the event itself when it remaps
  // none) and its game object id, taken on first use: false, leaving both
  // alone, when the entity has no sound interface.
  bool (*event_and_object)(entity_base* e, uint32_t event_hash, uint32_t* remapped, uint32_t* object);
  // Posts the event through the entity's sound interface: false without one.
  bool (*post_event)(entity_base* e, uint32_t event_hash);
  // The sound frame's moved entities: each sound interface the main thread
  // copied its entity's answers for (sound_emitter_inputs) advances with
  // them.
  void (*moved_entities_advance)(float dt, const sound_emitter_inputs* emitters, uint32_t count);
  // By entity handle, for the layer's own simulations (modulators, the
  // hero's wind, vehicles): what stands behind the handle (sound_handle_*),
  // and the sound interface's post, parameter, stop and modulator links.
  // Each answers false, doing nothing, without a sound interface.
  uint32_t (*handle_state)(uint32_t handle);
  bool (*handle_post)(uint32_t handle, uint32_t event_hash);
  bool (*handle_rtpc)(uint32_t handle, uint32_t name_hash, float value);
  bool (*handle_stop_all)(uint32_t handle);
  bool (*handle_link_modulator)(uint32_t handle, uint32_t link, bool add);
};
extern service_table<sound_entity_services> sound_entity;
// What handle_state answers: no live entity; an entity without a sound
// interface; one whose game object is not registered yet; a registered one.
inline constexpr uint32_t sound_handle_gone = 0;
inline constexpr uint32_t sound_handle_no_interface = 1;
inline constexpr uint32_t sound_handle_unregistered = 2;
inline constexpr uint32_t sound_handle_ready = 3;

// The object's obstruction and occlusion toward a listener (0 to 1).
void sound_set_obstruction(uint32_t object, uint32_t listener, float obstruction, float occlusion);

inline constexpr uint32_t sound_modulator_count = 64;
// Advances the 64 modulators by dt (sound_music.h holds the rest of them).
void sound_modulators_advance(float dt);

// The mission meter's value, stored for the sound layer's own logic (the
// script-driven HUD meter sets it); nothing else happens.
void sound_set_mission_meter(float value);
float sound_mission_meter();
// The boss's health fraction, stored the same way (the HUD's boss bar sets
// it every frame it shows the boss).
void sound_set_boss_health(float value);
float sound_boss_health();

// What the sound layer was asked, in order (for tests).
struct sound_object_call {
  enum kind_t : uint32_t { post, rtpc, set_switch, position, obstruction, set_state } kind;
  uint32_t object;
  uint32_t name;   // event, parameter or switch/state group
  uint32_t state;  // switch or state value
  float value;     // parameter value; the obstruction
};
// A copy of the recent calls (a long run keeps only the latest few thousand),
// taken under the list's lock: a sound job on a worker adds to the list while
// the world frame reads it.
std::vector<sound_object_call> sound_object_calls();
// How many calls were made in all, so a reader that looks every frame knows
// how many at the end of the list are new to it.
uint32_t sound_object_calls_made();
// The calls made after the first `seen` of them (those the list still
// keeps), oldest first, and in `made` how many were made in all: both taken
// under one hold of the lock, so no call falls between the count and the copy.
std::vector<sound_object_call> sound_object_calls_since(uint32_t seen, uint32_t* made);
void sound_object_calls_clear();
