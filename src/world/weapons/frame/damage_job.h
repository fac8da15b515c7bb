#pragma once
// The damage job of the world frame: the damage interfaces' per-frame
// updates (interfaces/damage/damage_frame.h), then the destroyer entities of
// what was destroyed since the last frame, then every live explosion.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class entity_base;
struct explosion;

// What the damage job needs of the areas above it. Each default records its
// call in the call log and answers nothing; the game installs the answers
// at start-up (app/combat_links/damage_frame_link.h).
struct damage_job_services {
  // Runs the script function "set_pristine_entity_callback(entity)" of the
  // made entity's script object at once with the original as its argument,
  // when the class has it.
  void (*pristine_entity_callback)(entity_base* made, entity_base* original);
  // (The quest manager hears the explosion through quest_event_sink,
  // interfaces/base/quest_event_sink.h.)
  // The physics push of a new explosion entity (mode 3, or 15 for all
  // bodies), giving it a physics record; body is the source's first rigid
  // body or null. False when the physics had no record free for it (nothing
  // was started).
  bool (*apply_force)(entity_base* e, int32_t mode, const vector3d& push, float scale, void* body);
  // Every breakable part of a vehicle damaged by a blast.
  void (*vehicle_damage_all_parts)(entity_base* vehicle);
  // The sound interface's stop of every sound of the entity.
  void (*stop_all_sounds)(entity_base* e);
};
extern service_table<damage_job_services> damage_job_hooks;

// Once a frame on the main thread: the update dispatch, the destroyers, the
// explosions.
void damage_frame_advance(float dt);

// Advances one explosion; true when it is finished (to be freed).
bool explosion_frame_advance(explosion* e, float dt);
// The blast, once, right after the explosion entity is made.
void explosion_apply_blast_damage(explosion* e);
// A push longer than this is scaled down to it.
inline constexpr float explosion_push_cap = 15.0f;
vector3d explosion_capped_push(const vector3d& push);
