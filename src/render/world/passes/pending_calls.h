#pragma once
// The passes of the frame that other parts of the world render provide (the
// visibility passes, the legos' draw), until their own headers are in.
// TODO(render): replace by the visibility passes' and the legos' headers.

#include "core/math/vector3d.h"

struct frame_render_data;
struct ground_polygon;

void view_frustum_update();
void region_visibility_update(frame_render_data& data);
void occluder_collect(frame_render_data& data);
void entity_visibility_update(frame_render_data& data);
void view_polygon_build(ground_polygon& polygon, const vector3d& forward, float ground_height, float reach);
void lego_render();
