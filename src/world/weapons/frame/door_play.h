// The door's play: opening, closing, locking and the reactions to characters
// walking through its triggers. The state lives in door::door_flags; what the
// door does to the world (events, sounds, script callbacks, camera collision,
// its triggers) goes through door_play_services so the state machine stays
// the same whichever parts of the world are present.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/service_table.h"

class door;
class keld_base;

namespace door_bits {
inline constexpr uint32_t locked = 0x1;
inline constexpr uint32_t close_pending = 0x8;
inline constexpr uint32_t opening = 0x10;
inline constexpr uint32_t closing = 0x20;
inline constexpr uint32_t open = 0x40;
inline constexpr uint32_t closed = 0x80;
inline constexpr uint32_t open_pending = 0x100;
inline constexpr uint32_t ignore_hero = 0x200;
inline constexpr uint32_t allow_any_char = 0x400;
inline constexpr uint32_t always_camera_collide = 0x800;
}  // namespace door_bits

// What a door trigger reports; the default hooks read the trigger object.
struct door_trigger_view {
  bool occupied = false;                 // entities inside (the trigger's flag 0x10)
  const std::vector<uint32_t>* occupants = nullptr;  // null when it keeps no list
  uint32_t last_entity = 0;              // the entity that last entered or left
};

struct door_play_services {
  // Raises an event with the door as recipient.
  void (*raise_event)(uint32_t event_hash, uint32_t recipient_handle) = nullptr;
  // Posts a sound on the door's sound interface; skipped when it has none.
  void (*post_sound)(door* d, const char* sound) = nullptr;
  // Finds the callback by name on the door's script object and starts it.
  void (*start_script)(door* d, const char* callback, uint32_t entity_handle) = nullptr;
  // The hero's handle, 0 when there is no hero.
  uint32_t (*hero_handle)() = nullptr;
  // True when the handle resolves to an entity.
  bool (*resolves)(uint32_t entity_handle) = nullptr;
  // The door's "trig_enter" / "trig_exit" triggers; true only when both exist.
  bool (*find_triggers)(door* d, uint32_t& enter, uint32_t& exit) = nullptr;
  door_trigger_view (*view_trigger)(uint32_t trigger_handle) = nullptr;
  // The trigger's point test against the hero's position.
  bool (*trigger_contains_hero)(uint32_t trigger_handle) = nullptr;
  void (*set_trigger_enabled)(uint32_t trigger_handle, bool on) = nullptr;
  // Camera collision (0x10 of the geometry flag word) on the door, its
  // members and its own collision geometry.
  void (*set_camera_collision)(door* d, bool on) = nullptr;
};

// Installed by the app (door_link); null members keep the defaults (which
// do nothing where the world part is absent). Installing {} restores all
// defaults.
extern service_table<door_play_services> door_play_hooks;
const door_play_services& door_play();

// The door's set-up: when both triggers exist, they raise their extended
// events (options 0x20 and 0x1000), and the door hears
// EXTENDED_ENTER of the enter trigger and EXTENDED_LEAVE of the exit
// trigger. False without both triggers.
bool door_bind_triggers(door* d);
// Every door runs door_bind_triggers in its set-up pass: the trigger
// manager's creation installs it with the other trigger answers.

void door_open(door* d, uint32_t entity_handle);
void door_close(door* d, uint32_t entity_handle);
void door_lock(door* d);
void door_unlock(door* d);
void door_on_open_done(door* d);
void door_on_close_done(door* d);
// EXTENDED_ENTER of the enter trigger / EXTENDED_LEAVE of the exit trigger,
// carrying the entity's handle.
void door_on_enter(door* d, uint32_t entity_handle);
void door_on_leave(door* d, uint32_t entity_handle);
void door_set_allow_any_char(door* d, bool on);
bool door_contains_hero(door* d);
// Whether that entity opens or closes the door by walking through it.
bool door_may_walk_open(const door* d, uint32_t entity_handle);

// The script library's entry points: lock_door(entity, num) and
// door_animation_completed(entity, num); the latter ignores non-doors.
void door_script_lock(door* d, int32_t num);
void door_script_animation_completed(keld_base* target, int32_t num);
