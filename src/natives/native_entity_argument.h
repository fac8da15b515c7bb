#pragma once
// The entity a native's handle argument names. A handle that resolves to
// something that is no entity (a bare entity_base) names none, the same as
// a gone one: natives that act on an entity act on nothing then.

#include <cstdint>

#include "entity/model/entity_base.h"
#include "script/library/script_native_frame.h"

inline entity_base* native_entity_at(const uint8_t* at, uint32_t offset) {
  entity_base* e = entity_base_from_handle(script_native_word(at, offset));
  return e != nullptr && e->is_entity() ? e : nullptr;
}
