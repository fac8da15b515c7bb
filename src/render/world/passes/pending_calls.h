#pragma once
// The passes of the frame that the frame's callers run: the visibility
// passes and the legos' draw.

#include "render/world/legos/render_legos.h"
#include "render/world/visibility/entity_visibility.h"
#include "render/world/visibility/region_visibility.h"
#include "render/world/visibility/view_frustum.h"
#include "render/world/visibility/view_polygon.h"
