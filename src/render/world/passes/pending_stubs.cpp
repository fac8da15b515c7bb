// Interim bodies of the frame's passes that other parts of the world render
// provide (the visibility passes, the render-data job and the legos' draw),
// so the frame runs end to end until each lands; each goes when its own body
// does.
// TODO(render): remove with the arrival of the real passes.

#include "core/jobs/job_queue.h"
#include "physics/collision/ground_polygon.h"
#include "render/world/camera_render_data.h"
#include "render/world/frame_render_data.h"
#include "render/world/passes/pending_calls.h"
#include "render/world/render_data.h"
#include "render/world/render_data_descriptor.h"
#include "render/world/visibility_pass.h"
#include "render/world/world_view.h"

render_data_descriptor g_render_data_descriptor = {};

void render_data_job(jq_job*) {}

void view_frustum_update() {}
// Until visibility exists the camera's region is the one visible region.
void region_visibility_update(frame_render_data& data) {
  if (render_camera.camera_region != nullptr)
    data.visible_regions.push_back(visible_region_record{render_camera.camera_region, nullptr, {}});
}
void occluder_collect(frame_render_data&) {}
void entity_visibility_update(frame_render_data& data) { render_data_visibility_pass(data.visible_regions); }
void view_polygon_build(ground_polygon& polygon, const vector3d&, float, float) { polygon.count = 0; }
void lego_render() {}
