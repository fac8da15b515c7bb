/*
 * Each frame step passes its own name and the frame's dt to frame_trace.
 */
#include "render/world/world_render_update.h"

#include "core/base/stub_log.h"

void world_interfaces_frame_advance(world* w, float dt) { frame_trace("world_interfaces_frame_advance", dt); }

void moved_entities_render_update(world* w, float dt) { frame_trace("moved_entities_render_update", dt); }
