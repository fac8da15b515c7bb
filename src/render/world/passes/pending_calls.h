#pragma once
// The passes of the frame that other parts of the world render provide: the
// visibility passes, and the legos' draw until its own header is in.
// TODO(render): replace lego_render's declaration by the legos' header.

#include "render/world/visibility/entity_visibility.h"
#include "render/world/visibility/region_visibility.h"
#include "render/world/visibility/view_frustum.h"
#include "render/world/visibility/view_polygon.h"

void lego_render();
