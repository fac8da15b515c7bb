#pragma once
// What the damage interface needs of the areas above it at death, revival
// and in its webcast query. Each default records its call in the call log
// ("engine" channel) and answers nothing, so tests can read the order.

#include <cstdint>

#include "core/base/service_table.h"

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

struct damage_interface_services {
  // The population system's special-death handler of the hero; true when it
  // takes this death over (nothing else of the death runs). The population
  // keeps none, so false.
  bool (*special_death_takes_over)(entity_base* owner, const damage_info& info);
  // The owner's AI is told of the hit that killed it (declared: it hears
  // DESTROYED).
  void (*ai_notify_hit)(entity_base* owner, const damage_info& info);
  // At death, the item the AI's item holder holds (when its handle
  // is live) is offered to the hero's player interface as a hand-off (which
  // answers none) and released.
  void (*ai_release_held_item)(entity_base* owner);
  // Queues the AI voice line of that name (ai_core::play_voice_line).
  void (*ai_play_voice_line)(entity_base* owner, uint32_t line);
  // Whether the AI basic inode has that AI flag set.
  bool (*ai_flag_set)(entity_base* owner, uint32_t flag);
  // Whether the animation layer of the owner's AI is in the state
  // of that name.
  bool (*ai_animation_in_state)(entity_base* owner, uint32_t state_name);
  // True, filling the record, when the owner's AI has an animation-logic
  // module; false otherwise (the default: no AI answers).
  bool (*ai_animation_state)(entity_base* owner, damage_animation_state* out);
  // Destroys the entity behind a live handle through the world (the app).
  void (*destroy_entity)(uint32_t handle);
  // TODO(world): marks the owner's spawn record (found by its id) active
  // again when it is not.
  void (*population_mark_active)(uint32_t owner_id);
  // The quest manager's quest event of that kind and name about the entity
  // (a handle; 0 for none): a fatal landing of a thrown enemy reports
  // "ROOF_THROW_KILL".
  void (*quest_event)(int32_t kind, const char* name, uint32_t entity);
  // The entity that last entered the trigger of that handle; 0 when the
  // handle is no trigger.
  uint32_t (*trigger_entered_entity)(uint32_t trigger);
  // Whether the actor's AI core is in the mode (1234) in which a knockdown
  // sphere passes it by; the core keeps no mode word, so false.
  bool (*ai_ignores_knockdown)(entity_base* owner);
};
extern service_table<damage_interface_services> damage_services;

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
