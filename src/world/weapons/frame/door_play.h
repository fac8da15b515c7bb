// The door's play: opening, closing, locking and the reactions to characters
// walking through its triggers. The state lives in door::door_flags; what the
// door does to the world (events, sounds, script callbacks, camera collision,
// its triggers) goes through world_game's door members so the state machine stays
// the same whichever parts of the world are present.
#pragma once

#include <cstdint>
#include <vector>

#include "world/world_game.h"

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

// What the door asks of the world and the game is world_game's
// (world/world_game.h); the defaults read the door, its triggers and the
// script and sound areas directly, and only the hero comes from the app.
const world_game_services& door_play();
// The trigger a handle names, or null.
class trigger;
trigger* door_trigger_of(uint32_t handle);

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
