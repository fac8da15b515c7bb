// Interim bodies of the frame's passes that other parts of the world render
// provide (the visibility passes, the frame render data's lists, the
// render-data job and the legos' draw), so the frame runs end to end until
// each lands; each goes when its own body does.
// TODO(render): remove with the arrival of the real passes.

#include "core/jobs/job_queue.h"
#include "physics/collision/ground_polygon.h"
#include "render/world/camera_render_data.h"
#include "render/world/frame_render_data.h"
#include "render/world/passes/pending_calls.h"
#include "render/world/render_data.h"
#include "render/world/render_data_descriptor.h"
#include "render/world/visibility_pass.h"
#include "render/world/world_region_services.h"
#include "render/world/world_view.h"

world_view g_world_view = [] {
  world_view v{};
  v.aspect = 0.75f;
  v.near_plane = 0.3f;
  v.far_plane = 13000.0f;
  v.entity_reach = 250.0f;
  v.pyramid_count = 5;
  return v;
}();
frame_render_data* g_frame_render_data = nullptr;
render_data_descriptor g_render_data_descriptor = {};
constinit service_table<world_region_services> world_regions{answering_nothing<world_region_services>()};

frame_render_data::frame_render_data()
    : visible_regions{}, list1{}, sphere_legos{}, box_legos{}, occluder_boxes{}, lod_records{},
      shadow_lod_records{}, region_meshes{} {
  visible_regions.reserve(8);
  list1.reserve(256);
  sphere_legos.reserve(2024);
  box_legos.reserve(2048);
  occluder_boxes.reserve(1024);
  lod_records.reserve(1024);
  shadow_lod_records.reserve(64);
  region_meshes.reserve(512);
  if (!render_data_job_type.registered()) render_data_job_type.register_type();
}
frame_render_data::~frame_render_data() = default;
void frame_render_data::clear() {
  visible_regions.count = list1.count = sphere_legos.count = box_legos.count = 0;
  occluder_boxes.count = lod_records.count = shadow_lod_records.count = region_meshes.count = 0;
}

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

bool ground_polygon_add(ground_polygon& polygon, float x, float z) {
  if (polygon.count >= ground_polygon_capacity) return false;
  polygon.points[polygon.count][0] = x;
  polygon.points[polygon.count][1] = z;
  ++polygon.count;
  return true;
}
bool convex_polygon_finalize(ground_polygon& polygon) { return polygon.count != 0; }
