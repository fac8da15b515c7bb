// Reads shared by the computed number, vector and hash variables: the owner
// and its transform, its AI and player values, and the coordinator.
#pragma once

#include <cstdint>

#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/animation_logic_system.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "entity/actor/actor.h"

namespace als::computed {

inline actor* owner_of(const animation_logic_system* system) { return system ? system->get_owner() : nullptr; }

// Rows x axis, y axis, z axis, position of the owner's world transform; the
// identity at the origin without an owner or transform.
inline matrix4x4 owner_po(const actor* owner) {
  matrix4x4 m;
  if (owner && owner->world_po) return *owner->world_po;
  m.set_identity();
  return m;
}
inline vector3d row(const matrix4x4& m, int r) { return vector3d(m.m[r][0], m.m[r][1], m.m[r][2]); }

inline ai_core* ai_of(const actor* owner) { return owner ? owner->get_ai_core() : nullptr; }

// The player values, when the owner has a player interface that answers.
bool player_values(actor* owner, als_player_values* out);

// The physical interface's state word; false without the interface.
bool physical_state(actor* owner, uint32_t* word);

// The coordinator (the logic system's hook) and its machine of the layer
// its own hook word names; null when either is missing.
animation_logic_system* coordinator_of(const animation_logic_system* system);
state_machine* coordinator_machine(const animation_logic_system* system);

}  // namespace als::computed
