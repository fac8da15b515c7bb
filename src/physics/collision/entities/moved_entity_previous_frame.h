#pragma once
// The previous-frame record of a moved entity that gets no trajectory this
// frame: its transform and capsule, so next frame's sweep starts there.

#include "core/math/matrix4x4.h"

class entity_base;

// Nothing for an entity without collision geometry. The capsule is the
// geometry's own for a capsule, else (0, 0, 0) to (0, 1, 0) with radius 1.
// With a clone, the record lies in the clone's table of its members'.
void moved_entity_store_previous_frame(entity_base* e, const matrix4x4& transform, entity_base* clone);
