#pragma once
// The ground-plane view polygon: a convex polygon on the horizontal plane
// that bounds what the camera sees of the ground out to a reach. The region
// pass, the entity pass, the shadow caster walk and the lego walk rasterise
// it over the world's grids.

#include <cstdint>

#include "core/math/vector4.h"
#include "physics/collision/static_world/ground_polygon.h"

// What the polygon is built from: the eye, the camera's forward row and the
// view pyramid (the eye and one unit along each corner ray). The render-data
// job keeps its own copy of these.
struct view_polygon_view {
  vector4 eye;
  vector4 forward;
  vector4 pyramid[5];
  uint32_t pyramid_count;
  float ground_height;
};

// The world view's eye, forward row, pyramid and ground height.
view_polygon_view view_polygon_view_from_world();

// Builds the polygon from the world view's pyramid (appending to what the
// polygon holds) and finalises it.
void view_polygon_build(ground_polygon& polygon, const vector4& forward, float ground_height, float reach);
// The same over a copy of the view, with its own ground height.
void view_polygon_build_for_view(const view_polygon_view& view, ground_polygon& polygon, float reach);
