#pragma once
// The passes of the frame that the frame's callers run: the visibility
// passes, and the legos' draw until the legos' own header is in.
// TODO(render): the legos' header replaces the last declaration.

#include "render/world/visibility/entity_visibility.h"
#include "render/world/visibility/region_visibility.h"
#include "render/world/visibility/view_frustum.h"
#include "render/world/visibility/view_polygon.h"

void lego_render();
