// Small readings the orientation variants share beyond the family's own
// helpers: the owner's axes and position, and a held variable or a fallback.
#pragma once

#include "anim/als/machine/als_state_machine.h"
#include "anim/mocomp/orientation/simple_orientation_support.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"

namespace als {

// Row 0 (x), 1 (y) or 2 (z) of the owner's world transform; (0, 0, 0)
// without one.
inline vector3d owner_axis(const actor* owner, int row) {
  if (!owner || !owner->world_po) return vector3d(0.0f, 0.0f, 0.0f);
  return po_axis(*owner->world_po, row);
}
inline vector3d owner_position(const actor* owner) {
  if (!owner || !owner->world_po) return vector3d(0.0f, 0.0f, 0.0f);
  return po_position(*owner->world_po);
}

// The variable while the layer holds it, else the fallback.
inline vector3d held_vector_or(const state_machine* layer, uint32_t id, const vector3d& fallback) {
  vector3d v = fallback;
  orientation::held_vector(layer, id, &v);
  return v;
}
inline float held_number_or(const state_machine* layer, uint32_t id, float fallback) {
  float v = fallback;
  orientation::held_number(layer, id, &v);
  return v;
}

}  // namespace als
