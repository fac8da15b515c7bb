#pragma once
// What the damage interface needs of the world and the quests above it at
// death and revival (its questions of the AI are in interfaces_ai,
// interfaces/base/interfaces_ai.h). Each default records its call in the call log
// ("engine" channel) and answers nothing, so tests can read the order.

#include <cstdint>

#include "interfaces/base/interfaces_game.h"

class entity_base;
struct damage_info;

// What the owner's AI animation logic shows of its base layer's current
// state, for the counter chance of the hero's web-cast attack.
struct damage_animation_state {
  uint32_t name = 0;  // the state's name hash
  bool has_counter_chance = false;
  float counter_chance = 0.0f;  // its named float "webcast_counter_chance"
  bool has_counter_scale = false;
  float counter_scale = 0.0f;  // its named float "webcast_counter_scale"
};

// (The damage interface's questions of the world and the quests are
// interfaces_game's, interfaces/base/interfaces_game.h.)

// The one global recursive lock around every change of hit points, armour
// and overkill points and of the global damage lists. Recursive: a callback
// run inside it may damage other entities.
void damage_lock_enter();
void damage_lock_leave();
// Enters the damage lock when this thread holds it already or it is free;
// false at once when another thread holds it. For a thread that holds a lock
// the damage frame takes under the damage lock (the physics lock), where
// waiting could deadlock. A true answer is left with damage_lock_leave.
bool damage_lock_try_enter();
struct damage_lock_scope {
  damage_lock_scope() { damage_lock_enter(); }
  ~damage_lock_scope() { damage_lock_leave(); }
  damage_lock_scope(const damage_lock_scope&) = delete;
  damage_lock_scope& operator=(const damage_lock_scope&) = delete;
};
