#pragma once
// An entity's position as a value, for code that measures between entities.

#include "core/math/vector3d.h"
#include "entity/model/entity_base.h"

// Where the entity stands (its abs position); the origin for none.
inline vector3d entity_abs_position(const entity_base* e) {
  vector3d p(0.0f, 0.0f, 0.0f);
  if (e != nullptr) e->get_abs_position(p);
  return p;
}
