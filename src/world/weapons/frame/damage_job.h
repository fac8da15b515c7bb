#pragma once
// The damage job of the world frame: the damage interfaces' per-frame
// updates (interfaces/damage/damage_frame.h), then the destroyer entities of
// what was destroyed since the last frame, then every live explosion.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "world/world_game.h"

class entity_base;
struct explosion;

// What the damage job asks of the areas above it is world_game's
// (world/world_game.h); the quest manager hears an explosion through
// quest_event_sink (interfaces/base/quest_event_sink.h).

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
