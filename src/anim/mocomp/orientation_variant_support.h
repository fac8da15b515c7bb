// Small readings the orientation variants share: the owner's axes and the
// layer's variables, each used only while its set-flag is raised.
#pragma once

#include "anim/als/als_state_machine.h"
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

// The vector variable when the layer holds it, else the fallback.
inline vector3d held_vector_or(const state_machine* layer, uint32_t id, const vector3d& fallback) {
  return layer && layer->is_variable_set(id) ? layer->vector_variable(id) : fallback;
}
inline float held_number_or(const state_machine* layer, uint32_t id, float fallback) {
  return layer && layer->is_variable_set(id) ? layer->number_variable(id) : fallback;
}
inline int32_t int_param_or(const state_machine* layer, uint32_t name, int32_t fallback) {
  return layer ? layer->get_int_param_or_default(name, fallback, nullptr) : fallback;
}
inline float float_param_or(const state_machine* layer, uint32_t name, float fallback) {
  return layer ? layer->get_float_param_or_default(name, fallback, nullptr) : fallback;
}

inline vector3d unit(vector3d v) {
  v.normalize();
  return v;
}

}  // namespace als
